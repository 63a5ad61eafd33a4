#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace db {

/// Absent stays absent; otherwise trimmed, empty becomes absent, and more than `max_chars`
/// Unicode characters fails with "{label} must be {max} characters or less.".
std::expected<std::optional<std::string>, std::string> normalize_optional_text(const std::optional<std::string>& text,
                                                                               std::string_view label,
                                                                               std::size_t max_chars);

/// YYYY-MM-DD naming a real Gregorian date (years 0000 to 9999).
bool is_valid_iso_date(std::string_view text);

}  // namespace db
