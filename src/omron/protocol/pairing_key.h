#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace omron::protocol {

using PairingKey = std::array<std::uint8_t, 16>;

/// The 16-byte pairing key from 32 hex digits (either case, no separators).
std::expected<PairingKey, std::string> parse_hex_key(std::string_view text);

}  // namespace omron::protocol
