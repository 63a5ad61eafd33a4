#pragma once

// What pairing asks and answers, and the writes that pairing and every later contact make to a
// paired monitor's row of `omron_paired_devices`.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "db/connection.h"
#include "monitor_store/monitor_protocol.h"

namespace monitor_store {

struct PairRequest {
    std::string ble_id;
    std::string device_identifier;
    /// Absent: taken from the identifier (the maker's monitors) or from the monitor (standard ones).
    std::optional<std::string> model;
    std::optional<std::string> key_hex;  // absent: the built-in key; a standard monitor takes none
};

struct PairResult {
    std::string device_identifier;
    std::string ble_id;
    MonitorProtocol protocol = MonitorProtocol::omron;
};

nlohmann::ordered_json to_json(const PairResult& result);

/// Stores the pairing (a key as lower-case hex; empty for a standard monitor), replacing any
/// earlier row of the same device identifier under another Bluetooth id, and re-enabling a row
/// under the same id.
std::expected<void, std::string> upsert_paired_device(std::string_view ble_id, std::string_view device_identifier,
                                                      std::string_view model, std::string_view key_hex,
                                                      MonitorProtocol protocol);

/// Stamps the paired monitor's `last_seen_at` with the current time; no database, no-op.
std::expected<void, std::string> update_last_seen(std::string_view ble_id);

/// The same stamp on an open connection whose monitor schema is in place; a failure is "{what}: {error}".
std::expected<void, std::string> stamp_last_seen(db::Connection& connection, std::string_view ble_id,
                                                 std::string_view what);

}  // namespace monitor_store
