#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace util {

/// Bounds on JSON read from outside the process. The parser itself copes with any depth, but
/// copying, comparing or printing a value recurses once per level, so deep nesting would
/// overflow the stack later.
struct JsonLimits {
    std::size_t max_bytes = 16 * 1024 * 1024;
    std::size_t max_depth = 64;
};

/// Parses `text` within `limits`. Fails with "JSON larger than {n} bytes", "JSON nested deeper
/// than {n} levels" or "not valid JSON", worded to follow a caller's "{what}: ".
std::expected<nlohmann::json, std::string> parse_bounded_json(std::string_view text, const JsonLimits& limits = {});

}  // namespace util
