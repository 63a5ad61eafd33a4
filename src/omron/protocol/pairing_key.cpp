/*
 * Turns hex text into the 16 bytes of a key, two digits to a byte with the high half first. The
 * checks run from odd length through bad characters to wrong size, so the first that fails decides
 * the error text.
 */
#include "omron/protocol/pairing_key.h"

#include <optional>
#include <vector>

#include <fmt/format.h>

namespace omron::protocol {
namespace {

std::optional<std::uint8_t> digit_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

std::string invalid_character(char c, std::size_t position) {
    const auto byte = static_cast<unsigned char>(c);
    // Printable ASCII is quoted as it is; control and non-ASCII bytes are shown as hex so that the
    // message stays readable.
    if (byte >= 0x20 && byte < 0x7F) return fmt::format("invalid character '{}' at position {}", c, position);
    return fmt::format("invalid byte 0x{:02x} at position {}", byte, position);
}

}  // namespace

std::expected<PairingKey, std::string> parse_hex_key(std::string_view text) {
    if (text.size() % 2 != 0) return std::unexpected(std::string("Invalid hex key: odd number of digits"));
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!digit_value(text[i])) return std::unexpected("Invalid hex key: " + invalid_character(text[i], i));
    }
    std::vector<std::uint8_t> bytes;
    // The even length keeps i + 1 in range and the loop above has vetted each character, so both
    // dereferences hold a value; "4F" gives (4 << 4) | 15 = 0x4F.
    for (std::size_t i = 0; i < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>((*digit_value(text[i]) << 4) | *digit_value(text[i + 1])));
    PairingKey key{};
    if (bytes.size() != key.size())
        return std::unexpected(fmt::format("Key must be 16 bytes (32 hex chars), got {}", bytes.size()));
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

}  // namespace omron::protocol
