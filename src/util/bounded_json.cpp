#include "util/bounded_json.h"

#include <fmt/format.h>

namespace util {
namespace {

// Brackets inside strings do not nest, so strings are skipped; for valid JSON this is exactly
// the parser's depth, and invalid text that nests no deeper fails in the parser anyway.
bool nests_deeper_than(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_bounded_json(std::string_view text, const JsonLimits& limits) {
    if (text.size() > limits.max_bytes)
        return std::unexpected(fmt::format("JSON larger than {} bytes", limits.max_bytes));
    if (nests_deeper_than(text, limits.max_depth))
        return std::unexpected(fmt::format("JSON nested deeper than {} levels", limits.max_depth));
    auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::unexpected("not valid JSON");
    return parsed;
}

}  // namespace util
