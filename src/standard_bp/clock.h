#pragma once

// Setting a standard monitor's clock through its Current Time service.

#include <expected>
#include <string>
#include <string_view>

#include "monitor_store/paired_registry.h"

namespace omron {
class Link;
}

namespace bp_profile {

/// What a monitor without a writable Current Time answers.
inline constexpr std::string_view kNoClockOverBluetooth = "This monitor does not let its clock be set over Bluetooth.";

/// Writes the computer's local time (captured before connecting) to Current Time, then stamps
/// the monitor as seen.
std::expected<void, std::string> set_clock(omron::Link& link, const monitor_store::PairedDeviceRecord& record);

}  // namespace bp_profile
