/*
 * Converts between ISO text and calendar dates: parsing checks the shape, then the digits, then
 * the calendar, and formatting is its inverse for four-digit years.
 */
#include "util/calendar_date.h"

#include <fmt/format.h>

namespace util {
namespace {

std::optional<int> digits_at(std::string_view text, std::size_t start, std::size_t length) {
    int value = 0;
    for (const char c : text.substr(start, length)) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::optional<std::chrono::year_month_day> parse_iso_date(std::string_view text) {
    // The length is tested first, so that indexing positions 4 and 7 stays in bounds.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto year = digits_at(text, 0, 4);
    const auto month = digits_at(text, 5, 2);
    const auto day = digits_at(text, 8, 2);
    if (!year || !month || !day) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                           std::chrono::day{static_cast<unsigned>(*day)}};
    // Digits alone can name a day that does not exist: "2023-02-29" passes the checks above and is
    // refused here.
    if (!date.ok()) return std::nullopt;
    return date;
}

std::string iso_date(std::chrono::year_month_day date) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

}  // namespace util
