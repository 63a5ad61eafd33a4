/*
 * Reads out the services and characteristics a monitor exposes, without unlocking it.
 * debug_dump_chars scans briefly, finds and connects the monitor, and discovers its services;
 * build_chars_dump then copies the layout into plain structs that to_json can render after the
 * connection has gone. When pairing_probe_enabled says so, pair_probe also sends the enter-pairing
 * message, once for each write type, and its replies appear only in the debug log, not in the
 * dump.
 */
#include "omron/dump/char_dump.h"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "ble/scan_session.h"
#include "monitor_link/adapter.h"
#include "monitor_link/characteristics.h"
#include "monitor_link/connection.h"
#include "monitor_link/diagnostics/property_names.h"
#include "monitor_link/diagnostics/service_log.h"
#include "monitor_link/link.h"
#include "monitor_link/lookup.h"
#include "omron/protocol/pairing_key.h"
#include "omron/protocol/unlock_messages.h"
#include "omron/transport/omron_service.h"
#include "omron/transport/transport.h"
#include "util/hex.h"

namespace omron {

using monitor_link::ConnectionGuard;
using monitor_link::find_peripheral;
using monitor_link::get_adapter;
using monitor_link::Link;
using monitor_link::link_debug;
using monitor_link::pairing_probe_enabled;
using monitor_link::Timings;
using monitor_link::write_type_name;
namespace {

/// Asks whether the monitor answers the enter-pairing-mode message, with every write
/// type the unlock characteristic allows. Its failures are only reported.
std::expected<void, std::string> pair_probe(Link& link, ble::Peripheral& peripheral) {
    const Timings& timings = link.timings();
    link_debug(link, "debug_dump state=pair_probe_enabled");
    auto unlock = find_unlock_control_char(link, peripheral);
    // A monitor without a usable unlock characteristic is no error here: the probe is skipped and
    // the dump is still returned.
    if (!unlock) {
        link_debug(link, "debug_dump pair_probe skipped (unlock characteristic unavailable)");
        return {};
    }
    // Only the unlock characteristic answers the probe; its subscription failure ends the command.
    if (auto subscribed = peripheral.subscribe(*unlock); !subscribed)
        return std::unexpected(subscribed.error().message);
    std::this_thread::sleep_for(timings.subscribe_pause);

    const std::vector<ble::WriteType> types = unlock_write_types(unlock->properties);
    // Attempts count from 1 for the log, hence the index minus one. With two write types the loop
    // runs attempts 1 and 2 and pauses only after the first; an empty list sends nothing.
    for (std::size_t attempt = 1; attempt <= types.size(); ++attempt) {
        const ble::WriteType type = types[attempt - 1];
        const std::string_view type_name = write_type_name(type);
        link_debug(link,
                   fmt::format("debug_dump pair_probe attempt={} uuid={} type={}", attempt, unlock->uuid, type_name));
        auto reply = unlock_write_and_wait(link, peripheral, *unlock, protocol::enter_pairing_message(),
                                           "debug_pair_probe", protocol::kPairingModeEntered, timings.probe_wait, type);
        // A reply does not end the loop, so the log shows how the monitor reacts to each write
        // type.
        if (reply)
            link_debug(link, fmt::format("debug_dump pair_probe response type={} payload={}", type_name,
                                         util::bytes_to_hex(*reply)));
        else
            link_debug(link, fmt::format("debug_dump pair_probe error type={} error={}", type_name, reply.error()));
        if (attempt < types.size()) std::this_thread::sleep_for(timings.probe_pause);
    }
    return {};
}

}  // namespace

nlohmann::ordered_json to_json(const OmronCharsDump& dump) {
    // Starting from an explicit array makes an empty list come out as [] where a default json
    // value would be null.
    nlohmann::ordered_json services = nlohmann::ordered_json::array();
    for (const OmronServiceDump& service : dump.services) {
        nlohmann::ordered_json characteristics = nlohmann::ordered_json::array();
        for (const OmronCharacteristicDump& c : service.characteristics)
            characteristics.push_back(
                {{"uuid", c.uuid}, {"service_uuid", c.service_uuid}, {"properties", c.properties}});
        // The inner array can be moved because it is built anew for each service.
        services.push_back(
            {{"uuid", service.uuid}, {"primary", service.primary}, {"characteristics", std::move(characteristics)}});
    }
    return {{"ble_id", dump.ble_id}, {"services", std::move(services)}};
}

OmronCharsDump build_chars_dump(ble::Peripheral& peripheral, std::string_view ble_id) {
    std::vector<ble::Service> services = peripheral.services();
    // Sorting by UUID makes the output independent of the order in which the peripheral lists its
    // services.
    std::ranges::sort(services, {}, &ble::Service::uuid);
    std::vector<ble::Characteristic> characteristics = peripheral.characteristics();
    std::ranges::sort(characteristics, {}, &ble::Characteristic::uuid);
    OmronCharsDump dump{.ble_id = std::string(ble_id), .services = {}};
    for (const ble::Service& service : services) {
        // The reference holds only while no further service is appended; the inner loop adds to
        // this service's characteristics alone.
        OmronServiceDump& out = dump.services.emplace_back(OmronServiceDump{service.uuid, service.primary, {}});
        for (const ble::Characteristic& c : characteristics) {
            // Characteristics are matched by service UUID, and since the list was sorted
            // beforehand each service's share is in order too. One that names no listed service is
            // left out.
            if (c.service_uuid == service.uuid)
                out.characteristics.push_back(
                    {c.uuid, c.service_uuid, monitor_link::diagnostics::props_to_vec(c.properties)});
        }
    }
    return dump;
}

std::expected<OmronCharsDump, std::string> debug_dump_chars(Link& link, std::string_view ble_id) {
    link_debug(link, fmt::format("debug_dump_chars start ble_id={}", ble_id));
    auto adapter = get_adapter(link);
    if (!adapter) return std::unexpected(adapter.error());
    if (auto scanned = ble::scan_pulse(**adapter, link.timings().dump_scan); !scanned)
        return std::unexpected(fmt::format("Failed to start scan: {}", scanned.error().message));

    auto peripheral = find_peripheral(link, ble_id, **adapter);
    if (!peripheral) return std::unexpected(peripheral.error());
    ble::Peripheral& device = **peripheral;
    // No guard exists yet, so a failed connect returns without a disconnect request.
    if (auto connected = device.connect(ble::Clock::now() + link.timings().connect); !connected)
        return std::unexpected(fmt::format("Failed to connect to device: {}", connected.error().message));
    // Disconnects on every way out, failures included: a connected monitor stops advertising.
    ConnectionGuard connection(link, *peripheral);
    if (auto discovered = device.discover_services(); !discovered)
        return std::unexpected(fmt::format("Service discovery failed: {}", discovered.error().message));

    OmronCharsDump dump = build_chars_dump(device, ble_id);
    monitor_link::diagnostics::log_discovered_services(link.debug_log(), device, "debug_dump");
    if (pairing_probe_enabled()) {
        // The dump is complete by now, but a failed subscription in the probe still makes the
        // whole call return that error instead.
        if (auto probed = pair_probe(link, device); !probed) return std::unexpected(probed.error());
    }
    return dump;
}

}  // namespace omron
