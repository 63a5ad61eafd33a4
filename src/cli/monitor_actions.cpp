/*
 * Runs the commands that find, pair, bind and set monitors. Scanning talks to the monitor link
 * directly, while listing, pairing, binding and time setting are dispatcher calls whose JSON
 * answers are printed. Pairing adds a short scan of its own when the caller gives no identifier.
 * The usual order is scan, pair, then bind, because binding looks the identifier up among the
 * monitors already paired.
 */
#include "cli/monitor_actions.h"

#include <fmt/format.h>

#include "cli/console.h"
#include "db/people.h"
#include "lib/core.h"
#include "monitor_store/paired_registry.h"
#include "monitors/scan.h"

namespace cli {
namespace {

// Shared ending for commands whose whole answer is one sentence: a successful result must carry a
// string under "message".
int print_message(const lib::CommandResult& result) {
    if (!result) return report_error(result.error());
    print_line((*result)["message"].get<std::string>());
    return kOk;
}

/// The identifier a monitor advertises, heard by a short scan.
std::expected<std::string, std::string> advertised_identifier(monitor_link::Link& link, const std::string& ble_id) {
    auto devices = monitors::scan_devices(link, link.timings().refresh_scan);
    if (!devices) return std::unexpected(devices.error());
    // The ids are compared exactly, so the id has to be given just as a scan reports it, letter
    // case included.
    for (const monitors::ScannedDevice& device : *devices)
        if (device.ble_id == ble_id) return device.device_identifier;
    // Silence is an error here, which stops pair before it makes its dispatcher call.
    return std::unexpected(fmt::format(
        "Monitor '{}' was not heard by a scan. Hold it in pairing mode, or give --identifier and --model.", ble_id));
}

}  // namespace

int list_devices(lib::Core& core, bool json) {
    auto devices = core.dispatcher().call("list_omron_paired_devices", nlohmann::json::object());
    if (!devices) return report_error(devices.error());
    if (json) {
        print_json(*devices);
        return kOk;
    }
    if (devices->empty()) {
        print_line("No paired monitors. Pair one with: varnolite pair --ble-id ID");
        return kOk;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& device : *devices)
        rows.push_back({cell(device["ble_id"]), cell(device["device_identifier"]), cell(device["model"]),
                        cell(device["bound_person_name"]), device["is_disabled"].get<bool>() ? "disabled" : "enabled",
                        cell(device["last_seen_at"]), cell(device["protocol"])});
    print_table({"BLE ID", "IDENTIFIER", "MODEL", "PERSON", "STATE", "LAST SEEN", "PROTOCOL"}, rows);
    return kOk;
}

int bind_device(lib::Core& core, const std::string& person, const std::string& identifier) {
    // Both the name and the identifier are resolved before the call, so a failed lookup leaves the
    // binding as it was.
    auto person_id = db::find_active_person(person);
    if (!person_id) return report_error(person_id.error());
    auto ble_id = monitor_store::ble_id_for_identifier(identifier);
    if (!ble_id) return report_error(ble_id.error());
    return print_message(
        core.dispatcher().call("bind_omron_device_to_person", {{"bleId", *ble_id}, {"personId", *person_id}}));
}

int scan(lib::Core& core, std::chrono::seconds duration, bool json) {
    auto devices = monitors::scan_devices(core.link(), duration);
    if (!devices) return report_error(devices.error());
    if (json) {
        // Starts as an explicit array, so that a scan that hears nothing prints [] and not null.
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const monitors::ScannedDevice& device : *devices) list.push_back(monitors::to_json(device));
        print_json(list);
        return kOk;
    }
    if (devices->empty()) {
        print_line("No monitors heard.");
        return kOk;
    }
    std::vector<std::vector<std::string>> rows;
    for (const monitors::ScannedDevice& device : *devices)
        rows.push_back({device.ble_id, device.name, device.rssi ? std::to_string(*device.rssi) : "-",
                        device.is_paired ? "yes" : "no", std::string(monitor_store::protocol_name(device.protocol))});
    print_table({"BLE ID", "NAME", "RSSI", "PAIRED", "PROTOCOL"}, rows);
    return kOk;
}

int pair(lib::Core& core, const PairRequest& request) {
    std::string identifier;
    // A given identifier skips the scan, so this command does not need to hear the monitor
    // advertise first.
    if (request.identifier) {
        identifier = *request.identifier;
    } else {
        auto heard = advertised_identifier(core.link(), request.ble_id);
        if (!heard) return report_error(heard.error());
        identifier = *heard;
    }
    // Without --model the core takes the model from the identifier, or a standard monitor's own.
    nlohmann::json arguments{{"bleId", request.ble_id}, {"deviceIdentifier", identifier}};
    if (request.model) arguments["model"] = *request.model;
    auto paired = core.dispatcher().call("pair_omron_device", arguments);
    if (!paired) return report_error(paired.error());
    print_line((*paired)["message"].get<std::string>());
    // The identifier comes from the answer, not the request, so the hint names what the core
    // reports as paired. The single quotes keep a name with spaces together as one shell argument.
    print_line(fmt::format("Bind it with: varnolite devices:bind --person NAME --identifier '{}'",
                           (*paired)["device_identifier"].get<std::string>()));
    return kOk;
}

int set_time(lib::Core& core, const std::string& ble_id) {
    return print_message(core.dispatcher().call("sync_omron_device_time", {{"bleId", ble_id}}));
}

}  // namespace cli
