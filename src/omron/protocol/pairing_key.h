#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace omron::protocol {

using PairingKey = std::array<std::uint8_t, 16>;

/// The 16-byte pairing key from 32 hex digits (either case, no separators).
std::expected<PairingKey, std::string> parse_hex_key(std::string_view text);

/// "0a ff 81"; "<empty>" for no bytes.
std::string bytes_to_hex(std::span<const std::uint8_t> bytes);

/// "[81, 0f]", the form error texts use to show a whole response.
std::string bytes_to_list(std::span<const std::uint8_t> bytes);

}  // namespace omron::protocol
