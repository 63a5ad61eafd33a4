#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace util {

/// "YYYY-MM-DD" naming a real Gregorian date (years 0000 to 9999, ASCII digits only).
std::optional<std::chrono::year_month_day> parse_iso_date(std::string_view text);

/// The date as "YYYY-MM-DD", for years 0000 to 9999.
std::string iso_date(std::chrono::year_month_day date);

}  // namespace util
