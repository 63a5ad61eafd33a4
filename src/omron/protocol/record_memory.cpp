/*
 * Tests whether a read command's address range touches either user's record area.
 */
#include "omron/protocol/record_memory.h"

namespace omron::protocol {

bool reads_record_memory(std::span<const std::uint8_t> frame) {
    if (frame.size() < 6 || frame[1] != 0x01 || frame[2] != 0x00) return false;
    const unsigned first = (frame[3] << 8) | frame[4];
    const unsigned end = first + frame[5];
    // Both ranges are half-open: a read ending at 0x02AC, where area 1 starts, does not match.
    for (const RecordArea& area : kRecordAreas)
        if (first < area.base + kRecordAreaSize && area.base < end) return true;
    return false;
}

}  // namespace omron::protocol
