#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace omron::protocol {

/// One user's record area in the monitor's memory.
struct RecordArea {
    int user;
    std::uint16_t base;
};

// The record memory is the same on every model: two areas of 100 slots of 14 bytes.
inline constexpr std::array<RecordArea, 2> kRecordAreas{{{1, 0x02AC}, {2, 0x0824}}};
inline constexpr std::size_t kRecordAreaSize = 1400;

/// Whether a command frame reads memory that holds readings, whose answer is health data.
bool reads_record_memory(std::span<const std::uint8_t> frame);

}  // namespace omron::protocol
