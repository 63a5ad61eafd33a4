#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace util {

/// Limits for JSON that comes from outside the process.
struct JsonBounds {
    std::size_t max_bytes;
    int max_depth;
};

/// Parses `text` as one JSON value, refusing text longer than `bounds.max_bytes` and nesting
/// deeper than `bounds.max_depth`, so a hostile document cannot exhaust memory or the stack.
/// The error names what was wrong; `what` says which document it was ("the update manifest").
std::expected<nlohmann::ordered_json, std::string> parse_bounded_json(std::string_view text, JsonBounds bounds,
                                                                      std::string_view what);

}  // namespace util
