#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "ble/central.h"

namespace ble::sim::gatt {

inline constexpr std::string_view kVendorService = "ecbe3980-c9a2-11e1-b1bd-0002a5d5c51b";
inline constexpr std::string_view kTx = "db5b55e0-aee7-11e1-965e-0002a5d5c51b";
inline constexpr std::array<std::string_view, 4> kRx = {
    "49123040-aee8-11e1-a74d-0002a5d5c51b",
    "4d0bf320-aee8-11e1-a0d9-0002a5d5c51b",
    "5128ce60-aee8-11e1-b84b-0002a5d5c51b",
    "560f1420-aee8-11e1-8184-0002a5d5c51b",
};
inline constexpr std::string_view kUnlock = "b305b680-aee7-11e1-a730-0002a5d5c51b";

inline constexpr std::uint8_t kTxProperties = property::write | property::write_without_response;
inline constexpr std::uint8_t kRxProperties = property::notify;
inline constexpr std::uint8_t kUnlockProperties = property::write | property::notify;
inline constexpr std::uint8_t kControlProperties = property::write | property::notify;

/// What a virtual monitor answers to a read of its manufacturer name.
inline constexpr std::string_view kManufacturer = "Moravelle virtual monitors";
/// The failure of a subscription that needs an encrypted link on a link without a bond.
inline constexpr std::string_view kInsufficientAuthentication = "Insufficient authentication";

/// The UUID of the `index`-th extra control characteristic (see `GattQuirks`).
inline std::string extra_control_uuid(std::size_t index) {
    return fmt::format("b305b6{:02x}-aee7-11e1-a730-0002a5d5c51b", 0x81 + index);
}

}  // namespace ble::sim::gatt
