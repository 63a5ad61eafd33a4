#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace omron {

class Link;

/// One monitor found by a scan.
struct ScannedDevice {
    std::string name;  // as advertised, not trimmed
    std::string device_identifier;
    std::string ble_id;
    std::optional<std::int16_t> rssi;
    bool is_paired = false;
    std::optional<std::string> last_seen_at;  // the paired row's value before this scan
};

nlohmann::ordered_json to_json(const ScannedDevice& device);

/// Scans for `duration` and returns the Omron monitors heard, sorted by name.
std::expected<std::vector<ScannedDevice>, std::string> scan_devices(Link& link, std::chrono::milliseconds duration);

/// Stamps the paired monitor's `last_seen_at` with the current time; no database, no-op.
std::expected<void, std::string> update_last_seen(std::string_view ble_id);

}  // namespace omron
