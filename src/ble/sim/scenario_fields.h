#pragma once

// Reading the fields of a scenario document. Every error names the field it is about
// ("monitors[0].rssi: must be an integer from -128 to 127").

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ble/central.h"

namespace ble::sim::fields {

using Json = nlohmann::json;
using Error = std::unexpected<std::string>;

Error fail(std::string_view field, std::string_view problem);
/// "where.key", the name of a member in error texts.
std::string member(std::string_view where, std::string_view key);

/// Hex digits in either case, without separators or prefix.
std::optional<Bytes> decode_hex(std::string_view text);
/// Lower-case hex digits.
std::string encode_hex(std::span<const std::uint8_t> bytes);

std::expected<bool, std::string> boolean(const Json& value, std::string_view field);
std::expected<std::int64_t, std::string> integer(const Json& value, std::string_view field, std::int64_t min,
                                                 std::int64_t max);
std::expected<std::string, std::string> text(const Json& value, std::string_view field);

/// Hex text of exactly N bytes.
template <std::size_t N>
std::expected<std::array<std::uint8_t, N>, std::string> fixed_hex(const Json& value, std::string_view field) {
    const auto problem = fmt::format("must be {} hex digits", N * 2);
    if (!value.is_string()) return fail(field, problem);
    const auto bytes = decode_hex(value.get_ref<const std::string&>());
    if (!bytes || bytes->size() != N) return fail(field, problem);
    std::array<std::uint8_t, N> out{};
    std::ranges::copy(*bytes, out.begin());
    return out;
}

/// Hex text of 1 to `max_bytes` bytes.
std::expected<Bytes, std::string> bounded_hex(const Json& value, std::string_view field, std::size_t max_bytes);

}  // namespace ble::sim::fields
