#pragma once

// Setting a standard monitor's clock through its Current Time service.

#include <expected>
#include <string>
#include <string_view>

#include "monitor_store/paired_registry.h"

namespace monitor_link {
class Link;
}  // namespace monitor_link

namespace standard_bp {

/// What a monitor without a writable Current Time answers.
inline constexpr std::string_view kNoClockOverBluetooth = "This monitor does not let its clock be set over Bluetooth.";

/// Writes the computer's local time (captured before connecting) to Current Time, then stamps
/// the monitor as seen.
std::expected<void, std::string> set_clock(monitor_link::Link& link, const monitor_store::PairedDeviceRecord& record);

}  // namespace standard_bp
