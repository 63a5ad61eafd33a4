#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace omron::protocol {

using Bytes = std::vector<std::uint8_t>;

/// The XOR of `bytes`; a well-formed frame XORs to 00 as a whole.
std::uint8_t xor_checksum(std::span<const std::uint8_t> bytes);

inline constexpr std::array<std::uint8_t, 8> kStartTransmission{0x08, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x18};
inline constexpr std::array<std::uint8_t, 8> kEndTransmission{0x08, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07};
inline constexpr std::array<std::uint8_t, 8> kReadSettingsBlock{0x08, 0x01, 0x00, 0x02, 0x60, 0x38, 0x00, 0x53};
inline constexpr std::array<std::uint8_t, 8> kReadClockBlock{0x08, 0x01, 0x00, 0x02, 0x74, 0x0A, 0x00, 0x75};

/// Response codes the link tests (bytes 1 and 2 of a response frame).
inline constexpr std::uint16_t kStartAccepted = 0x8000;
inline constexpr std::uint16_t kWriteAcknowledged = 0x81C0;

/// Whether a response frame is long enough to carry a code and bytes 1-2 are `code`.
constexpr bool has_response_code(std::span<const std::uint8_t> frame, std::uint16_t code) {
    return frame.size() >= 3 && frame[1] == (code >> 8) && frame[2] == (code & 0xFF);
}

/// The read-memory frame for `size` bytes at `address`.
Bytes build_read_cmd(std::uint16_t address, std::uint8_t size);

/// The write-memory frame for `data` at `address`, or the size error.
std::expected<Bytes, std::string> build_write_cmd(std::uint16_t address, std::span<const std::uint8_t> data);

/// The data bytes of a response frame, or why it holds none.
std::expected<Bytes, std::string> extract_payload(std::span<const std::uint8_t> frame);

}  // namespace omron::protocol
