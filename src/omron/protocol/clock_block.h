#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace omron::protocol {

/// The six time bytes in the monitor's order: month, year - 2000, hour, day, second, minute.
using ClockFields = std::array<std::uint8_t, 6>;

inline constexpr std::size_t kClockBlockSize = 10;

/// The clock block to write back: the current block's first two bytes, the time,
/// 00 and an additive check byte.
std::expected<std::vector<std::uint8_t>, std::string> build_time_sync_payload(std::span<const std::uint8_t> current,
                                                                              const ClockFields& time);

}  // namespace omron::protocol
