#pragma once

// The maker's GATT service: its characteristics and how to find them on a connected monitor.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ble/central.h"

namespace monitor_link {
class Link;
}  // namespace monitor_link

namespace omron {

namespace uuid {
inline constexpr std::string_view service = "ecbe3980-c9a2-11e1-b1bd-0002a5d5c51b";
inline constexpr std::array<std::string_view, 4> tx{
    "db5b55e0-aee7-11e1-965e-0002a5d5c51b",
    "e0b8a060-aee7-11e1-92f4-0002a5d5c51b",
    "0ae12b00-aee8-11e1-a192-0002a5d5c51b",
    "10e1ba60-aee8-11e1-89e5-0002a5d5c51b",
};
/// In channel order: channel 0 carries a response's first packet.
inline constexpr std::array<std::string_view, 4> rx{
    "49123040-aee8-11e1-a74d-0002a5d5c51b",
    "4d0bf320-aee8-11e1-a0d9-0002a5d5c51b",
    "5128ce60-aee8-11e1-b84b-0002a5d5c51b",
    "560f1420-aee8-11e1-8184-0002a5d5c51b",
};
inline constexpr std::string_view unlock = "b305b680-aee7-11e1-a730-0002a5d5c51b";
}  // namespace uuid

/// The write types to try on the unlock characteristic, in order; never empty.
std::vector<ble::WriteType> unlock_write_types(std::uint8_t properties);

/// The characteristic with `char_uuid` on the Omron service.
std::expected<ble::Characteristic, std::string> find_char(monitor_link::Link& link, ble::Peripheral& peripheral,
                                                          std::string_view char_uuid);
/// Where command frames are written.
std::expected<ble::Characteristic, std::string> find_tx_command_char(monitor_link::Link& link,
                                                                     ble::Peripheral& peripheral);
/// Where unlock messages are written and answered.
std::expected<ble::Characteristic, std::string> find_unlock_control_char(monitor_link::Link& link,
                                                                         ble::Peripheral& peripheral);

/// Whether any discovered service is the Omron service.
bool has_omron_service(ble::Peripheral& peripheral);

}  // namespace omron
