/*
 * Runs the page's monitor commands: some work over the shared Bluetooth link, others only read or
 * change the registry of paired devices. Syncing starts from a device id or from a person, whose
 * devices are looked up first. While a sync runs on a worker, its state goes to the progress board
 * in Services, and get_sync_progress reads that board from the window's thread. The board may be
 * missing, and syncing then works without reports.
 */
#include "lib/monitor_commands.h"

#include <map>
#include <optional>

#include <fmt/format.h>

#include "lib/app_settings.h"
#include "lib/sync_progress_board.h"
#include "monitor_link/link.h"
#include "monitor_store/paired_registry.h"
#include "monitors/clock.h"
#include "monitors/pairing.h"
#include "monitors/person_sync.h"
#include "monitors/registry_refresh.h"
#include "monitors/scan.h"
#include "monitors/sync_run.h"
#include "omron/dump/char_dump.h"

namespace lib {

CommandResult scan_omron_devices(const Args& /*args*/, Services& services) {
    monitor_link::Link& link = link_of(services);
    auto devices = monitors::scan_devices(link, link.timings().scan);
    if (!devices) return std::unexpected(devices.error());
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const monitors::ScannedDevice& device : *devices) list.push_back(monitors::to_json(device));
    return list;
}

CommandResult omron_debug_dump_chars(const Args& args, Services& services) {
    auto dump = omron::debug_dump_chars(link_of(services), args.text("bleId"));
    if (!dump) return std::unexpected(dump.error());
    return omron::to_json(*dump);
}

namespace {

// Success becomes {"success": true, "message": ...}. A failure is not "success": false but the
// error side of the result, with its text.
CommandResult action(const std::expected<std::string, std::string>& message) {
    if (!message) return std::unexpected(message.error());
    return nlohmann::ordered_json{{"success", true}, {"message", *message}};
}

}  // namespace

CommandResult pair_omron_device(const Args& args, Services& services) {
    // The values are matched by position: the first two are both text, so swapping them would
    // still compile.
    const monitor_store::PairRequest request{args.text("bleId"), args.text("deviceIdentifier"),
                                             args.optional_text("model"), args.optional_text("keyHex")};
    // The built-in key goes along separately, even if the request has a keyHex of its own.
    auto paired = monitors::pair_device(link_of(services), request, settings::builtin_pairing_key_hex);
    if (!paired) return std::unexpected(paired.error());
    return monitor_store::to_json(*paired);
}

CommandResult list_omron_paired_devices(const Args& /*args*/, Services& /*services*/) {
    auto devices = monitor_store::list_paired_devices();
    if (!devices) return std::unexpected(devices.error());
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const monitor_store::PairedDevice& device : *devices) list.push_back(monitor_store::to_json(device));
    return list;
}

CommandResult bind_omron_device_to_person(const Args& args, Services& /*services*/) {
    return action(monitor_store::bind_paired_device_to_person(args.text("bleId"), args.integer("personId")));
}

CommandResult unbind_omron_device(const Args& args, Services& /*services*/) {
    return action(monitor_store::unbind_paired_device(args.text("bleId")));
}

CommandResult disable_omron_device(const Args& args, Services& /*services*/) {
    return action(monitor_store::set_paired_device_disabled(args.text("bleId"), true));
}

CommandResult enable_omron_device(const Args& args, Services& /*services*/) {
    return action(monitor_store::set_paired_device_disabled(args.text("bleId"), false));
}

CommandResult refresh_omron_paired_device_metadata(const Args& /*args*/, Services& services) {
    return action(monitors::refresh_paired_device_metadata(link_of(services)));
}

namespace {

/// One run, shown on the progress board while it lasts.
CommandResult sync_reporting(Services& services, const std::string& ble_id) {
    monitor_link::Link& link = link_of(services);
    auto finish = [](const std::expected<monitors::SyncResult, std::string>& result) -> CommandResult {
        if (!result) return std::unexpected(result.error());
        return monitors::to_json(*result);
    };
    if (services.sync_progress == nullptr) return finish(monitors::sync_device(link, ble_id));
    // entry must stay in scope for the whole sync, since its lifetime is the time the run shows on
    // the board; it ends when this function returns.
    auto entry = services.sync_progress->open(ble_id, std::nullopt);
    return finish(monitors::sync_device(link, ble_id, entry.sink()));
}

}  // namespace

CommandResult sync_omron_device(const Args& args, Services& services) {
    return sync_reporting(services, args.text("bleId"));
}

CommandResult sync_omron_person_device(const Args& args, Services& services) {
    const std::int64_t person_id = args.integer("personId");
    auto ble_ids = monitor_store::resolve_ble_ids_for_person(person_id);
    if (!ble_ids) return std::unexpected(ble_ids.error());

    std::map<std::string, std::string, std::less<>> names;
    // Names are only for display. If the list can't be read, the map stays empty and name_of falls
    // back to the device's id.
    if (auto devices = monitor_store::list_paired_devices())
        for (const monitor_store::PairedDevice& device : *devices) names[device.ble_id] = device.device_identifier;
    const auto name_of = [&](std::string_view ble_id) {
        auto found = names.find(ble_id);
        return found == names.end() ? std::string(ble_id) : found->second;
    };

    // Each monitor's turn has its own line on the board; with several, the line names the monitor.
    std::optional<SyncProgressBoard::Entry> entry;
    // The callbacks refer to locals of this function, entry among them, so they may be used only
    // until it returns. Without a board both stay unset.
    monitors::SyncRunObserver observer;
    if (services.sync_progress != nullptr) {
        observer.started = [&](std::size_t position, std::size_t count, std::string_view ble_id) {
            // Close the previous line first. emplace alone would open the new one while the old
            // still exists, because its argument is evaluated before the old value is destroyed.
            entry.reset();
            // For device X with position 2 and count 3 the label is 'X' (2 of 3); for a single
            // device it is empty.
            entry.emplace(services.sync_progress->open(
                std::string(ble_id), person_id,
                count > 1 ? fmt::format("'{}' ({} of {})", name_of(ble_id), position, count) : ""));
        };
        // Progress arriving before started has opened a line is dropped.
        observer.progress = [&](const monitor_store::SyncProgress& progress) {
            if (entry) entry->sink()(progress);
        };
    }
    const auto outcome =
        monitors::sync_devices(link_of(services), *ble_ids, monitor_store::SyncTrigger::manual, observer);
    // Takes the last line off the board before the answer is put together.
    entry.reset();
    return monitors::person_sync_answer(outcome, name_of);
}

CommandResult get_sync_progress(const Args& /*args*/, Services& services) {
    // No board gives an empty array, not an error, so a page that polls simply sees no runs.
    if (services.sync_progress == nullptr) return nlohmann::ordered_json::array();
    return services.sync_progress->snapshot();
}

CommandResult sync_omron_device_time(const Args& args, Services& services) {
    return action(monitors::sync_device_time(link_of(services), args.text("bleId")));
}

CommandResult sync_omron_person_device_time(const Args& args, Services& services) {
    // One device is resolved here, whereas syncing a person's readings works through a list of
    // them.
    auto ble_id = monitor_store::resolve_ble_id_for_person(args.integer("personId"));
    if (!ble_id) return std::unexpected(ble_id.error());
    return action(monitors::sync_device_time(link_of(services), *ble_id));
}

}  // namespace lib
