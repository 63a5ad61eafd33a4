#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ble/central.h"

namespace monitor_link {
class Link;
}  // namespace monitor_link

namespace omron {

struct OmronCharacteristicDump {
    std::string uuid;
    std::string service_uuid;
    std::vector<std::string> properties;
};

struct OmronServiceDump {
    std::string uuid;
    bool primary = true;
    std::vector<OmronCharacteristicDump> characteristics;
};

struct OmronCharsDump {
    std::string ble_id;
    std::vector<OmronServiceDump> services;
};

nlohmann::ordered_json to_json(const OmronCharsDump& dump);

/// The layout of a connected peripheral with discovered services, in ascending UUID order.
OmronCharsDump build_chars_dump(ble::Peripheral& peripheral, std::string_view ble_id);

/// Connects without authenticating and returns the monitor's layout, optionally probing
/// whether it answers the enter-pairing-mode message.
std::expected<OmronCharsDump, std::string> debug_dump_chars(monitor_link::Link& link, std::string_view ble_id);

}  // namespace omron
