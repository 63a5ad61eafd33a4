#pragma once

// Setting a paired monitor's clock to the computer's local wall-clock time.

#include <expected>
#include <string>
#include <string_view>

#include "monitor_store/paired_registry.h"
#include "omron/protocol/clock_block.h"

namespace monitor_link {
class Link;
}  // namespace monitor_link

namespace omron {

/// The local time (as SQLite's 'localtime' sees it, so TZ governs it) in the clock block's
/// order: month, year - 2000, hour, day, second, minute.
std::expected<protocol::ClockFields, std::string> local_time_components();

/// Reads the clock block, rewrites its time and checks the write acknowledgement, then stamps
/// the monitor as seen.
std::expected<void, std::string> sync_device_time(monitor_link::Link& link,
                                                  const monitor_store::PairedDeviceRecord& record);

}  // namespace omron
