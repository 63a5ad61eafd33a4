#include "standard_bp/codec/current_time.h"

namespace standard_bp::codec {
namespace {

constexpr std::uint8_t kManualTimeUpdate = 0x01;

}  // namespace

std::array<std::uint8_t, 10> current_time_value(const db::LocalTime& time) {
    const auto byte = [](int value) { return static_cast<std::uint8_t>(value); };
    // The local clock counts Sunday as 0; the characteristic counts it as 7.
    const int day_of_week = time.weekday == 0 ? 7 : time.weekday;
    return {byte(time.year),   byte(time.year >> 8), byte(time.month),  byte(time.day), byte(time.hour),
            byte(time.minute), byte(time.second),    byte(day_of_week), 0x00,           kManualTimeUpdate};
}

}  // namespace standard_bp::codec
