#pragma once

// The registry of paired monitors and their binding to people. The binding is not a stored
// key: a paired monitor is matched to a `devices` row by identifier each time it is needed.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/connection.h"
#include "monitor_store/monitor_protocol.h"

namespace monitor_store {

/// A paired monitor as loaded for a connection; `pairing_key` is 32 hex digits for the maker's
/// protocol and empty for a standard monitor, which holds no key of ours.
struct PairedDeviceRecord {
    std::string device_identifier;
    std::string ble_id;
    std::string pairing_key;
    MonitorProtocol protocol = MonitorProtocol::omron;
};

/// The `devices` row a paired monitor is bound to.
struct BoundDevice {
    std::int64_t device_id = 0;
    std::int64_t person_id = 0;
};

/// One paired monitor as listed for the page.
struct PairedDevice {
    std::string device_identifier;  // display name
    std::string model;
    std::string ble_id;
    std::string paired_at;
    std::optional<std::string> last_seen_at;
    bool is_disabled = false;
    std::optional<std::int64_t> bound_person_id;
    std::optional<std::string> bound_person_name;
    MonitorProtocol protocol = MonitorProtocol::omron;
    /// The bound `devices` row's last sync: its last success, its last attempt, and the failure
    /// that attempt recorded (cleared by a success).
    std::optional<std::string> last_sync_success_at = std::nullopt;
    std::optional<std::string> last_sync_attempt_at = std::nullopt;
    std::optional<std::string> last_error_code = std::nullopt;
    std::optional<std::string> last_error_message = std::nullopt;
};

nlohmann::ordered_json to_json(const PairedDevice& device);

/// Archived `devices` rows (kept only for their readings) never match; a failed statement
/// counts as no match for its step, so this never fails.
std::optional<BoundDevice> find_bound_device_for_paired(db::Connection& connection, std::string_view device_identifier,
                                                        std::string_view ble_id);

/// Refuses a monitor that is not paired, has no key or is disabled.
std::expected<PairedDeviceRecord, std::string> load_paired_record_by_ble_id(std::string_view ble_id);

std::expected<BoundDevice, std::string> resolve_bound_device(const PairedDeviceRecord& record);

/// The Bluetooth ids of the enabled paired monitors matching the person's devices, newest first;
/// never empty.
std::expected<std::vector<std::string>, std::string> resolve_ble_ids_for_person(std::int64_t person_id);

/// The Bluetooth id of the newest enabled paired monitor matching one of the person's devices.
std::expected<std::string, std::string> resolve_ble_id_for_person(std::int64_t person_id);

/// Newest pairing first; empty when the database file does not exist yet.
std::expected<std::vector<PairedDevice>, std::string> list_paired_devices();

/// The Bluetooth id of the paired monitor registered under `identifier`, taken as its Bluetooth
/// id or else as its device identifier (the newest pairing first); `identifier` itself when no
/// monitor has it, so that the caller's lookup reports the unknown monitor in its own words.
std::expected<std::string, std::string> ble_id_for_identifier(std::string_view identifier);

// The operations below answer with the user's success message.
std::expected<std::string, std::string> bind_paired_device_to_person(std::string_view ble_id, std::int64_t person_id);
/// A `devices` row with readings is archived rather than deleted, so no reading is lost.
std::expected<std::string, std::string> unbind_paired_device(std::string_view ble_id);
std::expected<std::string, std::string> set_paired_device_disabled(std::string_view ble_id, bool disabled);

}  // namespace monitor_store
