/*
 * Builds the command frames written to the monitor and takes the data back out of its answers. A
 * command is six header bytes, the data if it is a write, a 00 and a check byte, which is computed
 * last so that it covers everything before it.
 */
#include "omron/protocol/frames.h"

#include <fmt/format.h>

namespace omron::protocol {
namespace {

// Six header bytes plus the trailing 00 and the check byte.
constexpr std::size_t kFrameOverhead = 8;
constexpr std::size_t kHeaderSize = 6;

}  // namespace

std::uint8_t xor_checksum(std::span<const std::uint8_t> bytes) {
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes) sum ^= b;
    return sum;
}

// For address 0x0260 and size 0x38 the XOR of 08 01 00 02 60 38 00 is 53, which is the frame in
// kReadSettingsBlock.
Bytes build_read_cmd(std::uint16_t address, std::uint8_t size) {
    Bytes frame{0x08, 0x01, 0x00, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address & 0xFF),
                size, 0x00};
    frame.push_back(xor_checksum(frame));
    return frame;
}

std::expected<Bytes, std::string> build_write_cmd(std::uint16_t address, std::span<const std::uint8_t> data) {
    if (data.size() > 0xFF) return std::unexpected(fmt::format("Write payload too large: {}", data.size()));
    const std::size_t length = data.size() + kFrameOverhead;
    // The length byte counts the whole frame, so 247 data bytes (255) pass and 248 (256) are
    // refused.
    if (length > 0xFF) return std::unexpected(fmt::format("Write packet too large: {}", length));
    Bytes frame{static_cast<std::uint8_t>(length),
                0x01,
                0xC0,
                static_cast<std::uint8_t>(address >> 8),
                static_cast<std::uint8_t>(address & 0xFF),
                static_cast<std::uint8_t>(data.size())};
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(0x00);
    frame.push_back(xor_checksum(frame));
    return frame;
}

std::expected<Bytes, std::string> extract_payload(std::span<const std::uint8_t> frame) {
    if (frame.size() <= kHeaderSize) return std::unexpected(std::string("Packet too short"));
    // Byte 5 is the data count; whatever follows those bytes is left out of the result.
    const std::size_t count = frame[5];
    const std::size_t available = frame.size() - kHeaderSize;
    if (available < count)
        return std::unexpected(fmt::format("Packet truncated: expected {} data bytes, got {}", count, available));
    return Bytes(frame.begin() + kHeaderSize, frame.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + count));
}

}  // namespace omron::protocol
