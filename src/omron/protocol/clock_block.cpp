/*
 * Builds the clock block to write back from the block just read and the new time.
 */
#include "omron/protocol/clock_block.h"

#include <numeric>

#include <fmt/format.h>

namespace omron::protocol {

std::expected<std::vector<std::uint8_t>, std::string> build_time_sync_payload(std::span<const std::uint8_t> current,
                                                                              const ClockFields& time) {
    if (current.size() < kClockBlockSize)
        return std::unexpected(fmt::format("Time-sync payload is too short: expected 10, got {}", current.size()));
    // The first two bytes are carried over unchanged; the time fields, a zero byte and the
    // checksum follow.
    std::vector<std::uint8_t> block{current[0], current[1]};
    block.insert(block.end(), time.begin(), time.end());
    block.push_back(0x00);
    // The monitor checks this block with an arithmetic sum, unlike the XOR of frames.
    const unsigned sum = std::accumulate(block.begin(), block.end(), 0U);
    // Only the low byte is kept: a sum of 0x1A5 is stored as 0xA5.
    block.push_back(static_cast<std::uint8_t>(sum & 0xFFU));
    return block;
}

}  // namespace omron::protocol
