#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "monitor_store/monitor_protocol.h"

namespace monitor_link {
class Link;
}  // namespace monitor_link

namespace monitors {

/// One monitor found by a scan.
struct ScannedDevice {
    std::string name;  // as advertised, not trimmed
    std::string device_identifier;
    std::string ble_id;
    std::optional<std::int16_t> rssi;
    bool is_paired = false;
    std::optional<std::string> last_seen_at;  // the paired row's value before this scan
    /// A paired monitor's stored protocol; otherwise what its advertisement suggests.
    monitor_store::MonitorProtocol protocol = monitor_store::MonitorProtocol::omron;
};

nlohmann::ordered_json to_json(const ScannedDevice& device);

/// The protocol an advertiser speaks, by what it advertises: a "BLEsmart_" name is the maker's, the
/// Blood Pressure service the standard profile's, and the maker's other name rules the maker's;
/// none for any other advertiser. Once connected, the services decide (pairing).
std::optional<monitor_store::MonitorProtocol> advertised_protocol(std::string_view name,
                                                                  const std::vector<std::string>& service_uuids);

/// Scans for `duration` and returns the monitors heard, of either protocol, sorted by name.
std::expected<std::vector<ScannedDevice>, std::string> scan_devices(monitor_link::Link& link,
                                                                    std::chrono::milliseconds duration);

}  // namespace monitors
