#pragma once

// Setting a paired monitor's clock to the computer's local wall-clock time.

#include <expected>
#include <string>
#include <string_view>

#include "omron/protocol/clock_block.h"

namespace omron {

class Link;

/// The local time (as SQLite's 'localtime' sees it, so TZ governs it) in the clock block's
/// order: month, year - 2000, hour, day, second, minute.
std::expected<protocol::ClockFields, std::string> local_time_components();

/// Reads the clock block, rewrites its time and checks the write acknowledgement. The answer
/// is the user's success message.
std::expected<std::string, std::string> sync_device_time(Link& link, std::string_view ble_id);

}  // namespace omron
