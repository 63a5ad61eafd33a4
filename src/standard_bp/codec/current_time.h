#pragma once

#include <array>
#include <cstdint>

#include "db/local_time.h"

namespace standard_bp::codec {

/// The Current Time characteristic (0x2A2B) that sets a monitor's clock to `time`: year
/// (little-endian), month, day, hours, minutes, seconds, day of week (1 = Monday to
/// 7 = Sunday), no fractions of a second, and "manual time update" as the adjust reason.
std::array<std::uint8_t, 10> current_time_value(const db::LocalTime& time);

}  // namespace standard_bp::codec
