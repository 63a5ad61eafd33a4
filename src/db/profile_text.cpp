#include "db/profile_text.h"

#include <fmt/format.h>
#include <glib.h>

#include "util/text.h"

namespace db {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int number_at(std::string_view text, std::size_t start, std::size_t length) {
    int value = 0;
    for (std::size_t i = start; i < start + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

int days_in_month(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::expected<std::optional<std::string>, std::string> normalize_optional_text(const std::optional<std::string>& text,
                                                                               std::string_view label,
                                                                               std::size_t max_chars) {
    if (!text) return std::optional<std::string>{};
    std::string trimmed(util::trim(*text));
    if (trimmed.empty()) return std::optional<std::string>{};
    const auto chars = static_cast<std::size_t>(g_utf8_strlen(trimmed.data(), static_cast<gssize>(trimmed.size())));
    if (chars > max_chars) return std::unexpected(fmt::format("{} must be {} characters or less.", label, max_chars));
    return std::optional<std::string>(std::move(trimmed));
}

bool is_valid_iso_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!is_digit(text[i])) return false;
    const int year = number_at(text, 0, 4);
    const int month = number_at(text, 5, 2);
    const int day = number_at(text, 8, 2);
    return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

}  // namespace db
