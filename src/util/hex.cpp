/*
 * Writes bytes as two-digit lowercase hex joined by a separator; the two public forms differ in
 * separator, brackets and how they show no bytes.
 */
#include "util/hex.h"

#include <string_view>

#include <fmt/format.h>

namespace util {
namespace {

std::string join_hex(std::span<const std::uint8_t> bytes, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += separator;
        out += fmt::format("{:02x}", bytes[i]);
    }
    return out;
}

}  // namespace

std::string bytes_to_hex(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return "<empty>";
    return join_hex(bytes, " ");
}

// No bytes give "[]" here, not "<empty>".
std::string bytes_to_list(std::span<const std::uint8_t> bytes) { return "[" + join_hex(bytes, ", ") + "]"; }

}  // namespace util
