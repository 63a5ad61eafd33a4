#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace monitor_link::diagnostics {

/// A strictly positive decimal count ("+" allowed, blanks around it trimmed), or nothing.
std::optional<std::uint64_t> parse_positive_decimal(std::string_view text);

/// The duration in milliseconds held by environment variable `name`, else `fallback`;
/// a set but invalid value is reported by a warning record.
std::chrono::milliseconds parse_env_duration_ms(const char* name, std::chrono::milliseconds fallback);

}  // namespace monitor_link::diagnostics
