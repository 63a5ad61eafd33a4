/*
 * Turns single JSON values into checked C++ values for the scenario code, and converts bytes to
 * hex and back. Each typed reader gets a value and the field name to blame, and returns either the
 * converted value or an error text built by fail. The hex decoder knows no field names and only
 * reports that decoding failed, so bounded_hex adds the size limits and the wording.
 */
#include "ble/sim/scenario_fields.h"

namespace ble::sim::fields {
namespace {

// Gives -1 for a character that is no hex digit, so the result must be tested before it is
// shifted.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Error fail(std::string_view field, std::string_view problem) { return Error(fmt::format("{}: {}", field, problem)); }

std::string member(std::string_view where, std::string_view key) { return fmt::format("{}.{}", where, key); }

// Empty text decodes to zero bytes, not to nullopt, so a caller that needs content must check for
// that itself.
std::optional<Bytes> decode_hex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    Bytes bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hex_digit(text[i]), low = hex_digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

std::string encode_hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::uint8_t b : bytes) text += fmt::format("{:02x}", b);
    return text;
}

std::expected<bool, std::string> boolean(const Json& value, std::string_view field) {
    if (!value.is_boolean()) return fail(field, "must be true or false");
    return value.get<bool>();
}

std::expected<std::int64_t, std::string> integer(const Json& value, std::string_view field, std::int64_t min,
                                                 std::int64_t max) {
    const auto range = [&] { return fail(field, fmt::format("must be an integer from {} to {}", min, max)); };
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        // A negative max is ruled out first, because the cast would turn it into a huge unsigned
        // limit.
        if (max < 0 || n > static_cast<std::uint64_t>(max)) return range();
        return static_cast<std::int64_t>(n);
    }
    // Floating-point numbers stop here, even whole ones such as 5.0.
    if (!value.is_number_integer()) return range();
    const auto n = value.get<std::int64_t>();
    if (n < min || n > max) return range();
    return n;
}

std::expected<std::string, std::string> text(const Json& value, std::string_view field) {
    if (!value.is_string()) return fail(field, "must be text");
    return value.get<std::string>();
}

std::expected<Bytes, std::string> bounded_hex(const Json& value, std::string_view field, std::size_t max_bytes) {
    const auto problem = fmt::format("must be hex text of 1 to {} bytes", max_bytes);
    if (!value.is_string()) return fail(field, problem);
    auto bytes = decode_hex(value.get_ref<const std::string&>());
    if (!bytes || bytes->empty() || bytes->size() > max_bytes) return fail(field, problem);
    return std::move(*bytes);
}

}  // namespace ble::sim::fields
