/*
 * Listens to advertisements for a set time and returns the monitors heard, joined with the paired
 * rows of the database. `scan_devices` passes each event to `examine`, which keeps or drops the
 * advertiser by `advertised_protocol`; the finds are then matched with the pairings, the paired
 * ones stamped as seen, and the list sorted. The pairings must be read before the stamping, or the
 * list would show this scan's own time as the last one.
 */
#include "monitors/scan.h"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "ble/assigned_uuids.h"
#include "ble/scan_session.h"
#include "db/connection.h"
#include "db/schema.h"
#include "db/statement.h"
#include "monitor_link/adapter.h"
#include "monitor_link/handle_cache.h"
#include "monitor_link/last_seen_cache.h"
#include "monitor_link/link.h"
#include "monitor_store/identifiers.h"
#include "monitor_store/pairing_store.h"
#include "omron/protocol/advertised_name.h"
#include "util/logging.h"
#include "util/text.h"

namespace monitors {
namespace {

using monitor_link::Link;
using monitor_link::PeripheralPtr;
using monitor_store::MonitorProtocol;

// What an accepted advertisement yields before the database is consulted. Its protocol is a guess
// that gives way to a stored one.
struct Found {
    std::string name;
    std::string ble_id;
    std::optional<std::int16_t> rssi;
    MonitorProtocol protocol;
};

// The columns of a paired row that the scan needs; the Bluetooth id is the key of the map.
struct Pairing {
    std::string device_identifier;
    std::optional<std::string> last_seen_at;
    MonitorProtocol protocol;
};

using PairingMap = std::map<std::string, Pairing, std::less<>>;

/// The paired monitors by Bluetooth id, disabled ones included; empty without a database.
std::expected<PairingMap, std::string> load_pairings() {
    PairingMap pairings;
    auto connection = db::open_existing_store_if_present();
    if (!connection) return std::unexpected(connection.error());
    if (!*connection) return pairings;
    if (auto schema = db::ensure_monitor_schema(**connection); !schema) return std::unexpected(schema.error());
    auto query = db::Statement::prepare(
        **connection, "SELECT ble_id, device_identifier, last_seen_at, protocol FROM omron_paired_devices",
        "Failed to prepare pairings query");
    if (!query) return std::unexpected(query.error());
    // Ends at the first step without a row. An error returns at once, so a half-read map is never
    // taken for the full one.
    while (true) {
        auto row = query->step("Failed to query pairings");
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        // These two go into plain strings, so a NULL in either fails the whole load, while a NULL
        // `last_seen_at` simply stays empty.
        for (int column : {0, 1}) {
            if (query->is_null(column))
                return std::unexpected(fmt::format("Failed to decode pairing row: column {} is NULL", column));
        }
        // A protocol name that is not recognised counts as omron, so such a row does not fail the
        // load.
        pairings.insert_or_assign(
            query->text(0),
            Pairing{query->text(1), query->optional_text(2),
                    monitor_store::protocol_from_name(query->text(3)).value_or(MonitorProtocol::omron)});
    }
    return pairings;
}

/// Stamps `last_seen_at` of the paired monitors just heard; a failed row update is ignored.
std::expected<void, std::string> stamp_paired_seen(const std::vector<std::string>& ble_ids) {
    auto connection = db::open_existing_store_if_present();
    if (!connection) return std::unexpected(connection.error());
    // Without a database there is nothing to stamp, which counts as success.
    if (!*connection) return {};
    if (auto schema = db::ensure_monitor_schema(**connection); !schema) return std::unexpected(schema.error());
    for (const std::string& ble_id : ble_ids) {
        (void)monitor_store::stamp_last_seen(**connection, ble_id, "Failed to update last_seen_at");
    }
    return {};
}

// Lower-cases each name once, sorts by that key and moves the devices back. The sort is stable, so
// monitors whose names differ only in case keep the order in which they were heard.
void sort_by_name(std::vector<ScannedDevice>& devices) {
    std::vector<std::pair<std::string, ScannedDevice>> keyed;
    keyed.reserve(devices.size());
    // `std::move` is only a cast until the pair is built, so the key is still made from an intact
    // name.
    for (ScannedDevice& d : devices)
        keyed.emplace_back(util::utf8_lower(d.name), std::move(d));  // invalid UTF-8 sorts by its bytes
    std::ranges::stable_sort(keyed, {}, &std::pair<std::string, ScannedDevice>::first);
    devices.clear();
    for (auto& [key, d] : keyed) devices.push_back(std::move(d));
}

/// One scan event: the monitor it reveals, if it is a newly heard monitor.
std::optional<Found> examine(Link& link, ble::Adapter& adapter, const ble::AdapterEvent& event,
                             std::set<std::string, std::less<>>& included,
                             std::set<std::string, std::less<>>& excluded) {
    const std::string& id = event.peripheral_id;
    // Done for repeated events and for advertisers dropped below as well; the name is not known at
    // this point.
    monitor_link::mark_ble_seen(link, id, std::nullopt);
    // A monitor is reported once, with the name and signal strength of the event that got it
    // included; later events stop here and skip the peripheral lookup.
    if (included.contains(id)) return std::nullopt;
    auto peripherals = adapter.peripherals();
    if (!peripherals) return std::nullopt;
    const auto match = std::ranges::find_if(*peripherals, [&](const PeripheralPtr& p) { return p->id() == id; });
    if (match == peripherals->end()) return std::nullopt;
    auto properties = (*match)->properties();
    // The advertiser is in neither set yet, so a later event can still bring it in.
    if (!properties || !*properties) return std::nullopt;

    const std::string peripheral_id = (*match)->id();
    const std::string name = (*properties)->local_name.value_or("");
    monitor_link::mark_ble_seen(link, peripheral_id, name);
    const auto log = util::logger(util::kOmronTarget);
    const auto protocol = advertised_protocol(name, (*properties)->service_uuids);
    if (!protocol) {
        // `excluded` only keeps the debug line from repeating. The advertiser is examined again at
        // its next event, so one whose name or services arrive late can still be included.
        if (excluded.insert(peripheral_id).second)
            log->debug("BLE scan discovered id={} name='{}' -> excluded", peripheral_id, name);
        return std::nullopt;
    }
    if (!included.insert(peripheral_id).second) return std::nullopt;
    log->debug("BLE scan discovered id={} name='{}' -> included", peripheral_id, name);
    monitor_link::cache_peripheral_handle(link, peripheral_id, *match);
    return Found{name, peripheral_id, (*properties)->rssi, *protocol};
}

}  // namespace

std::optional<MonitorProtocol> advertised_protocol(std::string_view name,
                                                   const std::vector<std::string>& service_uuids) {
    // Tested before the service, so a monitor with this name stays with the maker's protocol even
    // when it advertises the Blood Pressure service.
    if (monitor_store::is_blesmart_name(name)) return MonitorProtocol::omron;
    // Many other makers' monitors are named "BP..." too, so the service decides before the other name rules.
    if (std::ranges::find(service_uuids, ble::assigned::blood_pressure_service) != service_uuids.end())
        return MonitorProtocol::standard;
    if (omron::protocol::is_omron_monitor_name(name)) return MonitorProtocol::omron;
    return std::nullopt;
}

// A missing `rssi` or `last_seen_at` is written as null, not left out, so every object has the
// same keys.
nlohmann::ordered_json to_json(const ScannedDevice& device) {
    return {
        {"name", device.name},
        {"device_identifier", device.device_identifier},
        {"ble_id", device.ble_id},
        {"rssi", device.rssi ? nlohmann::ordered_json(*device.rssi) : nlohmann::ordered_json(nullptr)},
        {"is_paired", device.is_paired},
        {"last_seen_at",
         device.last_seen_at ? nlohmann::ordered_json(*device.last_seen_at) : nlohmann::ordered_json(nullptr)},
        {"protocol", monitor_store::protocol_name(device.protocol)},
    };
}

std::expected<std::vector<ScannedDevice>, std::string> scan_devices(Link& link, std::chrono::milliseconds duration) {
    auto adapter = monitor_link::get_adapter(link);
    if (!adapter) return std::unexpected(adapter.error());
    // Taken before the scan starts, so that the first advertisements are not missed.
    auto events = (*adapter)->events();
    if (!events) return std::unexpected(fmt::format("Failed to get adapter events: {}", events.error().message));
    std::vector<Found> found;
    {
        // The session lives in this block and so ends before the database is touched.
        auto scan = ble::ScanSession::start(**adapter);
        if (!scan) return std::unexpected(fmt::format("Failed to start BLE scan: {}", scan.error().message));
        std::set<std::string, std::less<>> included;
        std::set<std::string, std::less<>> excluded;
        // One fixed deadline for the whole loop: a stream of events cannot prolong the scan, as a
        // fresh wait for each event would.
        const auto deadline = ble::Clock::now() + duration;
        while (true) {
            auto event = events->next_until(deadline);
            if (!event) break;
            if (event->kind != ble::AdapterEventKind::discovered && event->kind != ble::AdapterEventKind::updated)
                continue;
            if (auto monitor = examine(link, **adapter, *event, included, excluded))
                found.push_back(std::move(*monitor));
        }
    }

    auto pairings = load_pairings();
    // A failed load fails the scan, as paired monitors would otherwise be listed as unpaired.
    if (!pairings) return std::unexpected(pairings.error());

    std::vector<ScannedDevice> devices;
    std::vector<std::string> paired_seen;
    for (Found& f : found) {
        const auto pairing = pairings->find(f.ble_id);
        const bool paired = pairing != pairings->end();
        if (paired) paired_seen.push_back(f.ble_id);
        // An unpaired monitor is identified by its name, or by its Bluetooth id when it advertises
        // none. For a paired one, identifier, time and protocol come from its row, while name and
        // signal strength come from the scan.
        devices.push_back(ScannedDevice{
            .name = f.name,
            .device_identifier = paired ? pairing->second.device_identifier : (f.name.empty() ? f.ble_id : f.name),
            .ble_id = f.ble_id,
            .rssi = f.rssi,
            .is_paired = paired,
            .last_seen_at = paired ? pairing->second.last_seen_at : std::nullopt,
            .protocol = paired ? pairing->second.protocol : f.protocol,
        });
    }
    if (!paired_seen.empty()) {
        if (auto stamped = stamp_paired_seen(paired_seen); !stamped) return std::unexpected(stamped.error());
    }
    sort_by_name(devices);
    return devices;
}

}  // namespace monitors
