/*
 * Reads durations in milliseconds from environment variables. The text is trimmed and parsed as a
 * strictly positive decimal count; a value that fails this, or does not fit the duration type, is
 * replaced by the caller's fallback.
 */
#include "monitor_link/diagnostics/env_duration.h"

#include <charconv>
#include <cstdlib>
#include <limits>

#include <glib.h>
#include <spdlog/spdlog.h>

#include "util/logging.h"

namespace monitor_link::diagnostics {
namespace {

std::string_view trim_blanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    // Text made only of blanks gives an empty view, which the parser then refuses.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::optional<std::uint64_t> parse_positive_decimal(std::string_view text) {
    text = trim_blanks(text);
    // Only one sign is dropped: " +250 " gives 250, while "++250" still holds a plus and fails the
    // digit test.
    if (text.starts_with('+')) text.remove_prefix(1);
    // from_chars would accept a leading '-'; only digits are a count here.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still overflow 64 bits, which `from_chars` reports as an error; zero is
    // refused because the count must be positive.
    if (error != std::errc{} || end != text.data() + text.size() || value == 0) return std::nullopt;
    return value;
}

std::chrono::milliseconds parse_env_duration_ms(const char* name, std::chrono::milliseconds fallback) {
    const char* raw = std::getenv(name);
    // Checked before parsing, so an unset or non-UTF-8 variable gives the fallback without a
    // warning, and the warning below prints only valid UTF-8.
    if (raw == nullptr || !g_utf8_validate(raw, -1, nullptr)) return fallback;
    const std::optional<std::uint64_t> value = parse_positive_decimal(raw);
    // Values beyond what a duration can hold count as an overflow too.
    if (value && *value <= static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max()))
        return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(*value));
    util::logger(util::kOmronTarget)
        ->warn("Ignoring invalid env {}='{}'; using default {}ms", name, raw, fallback.count());
    return fallback;
}

}  // namespace monitor_link::diagnostics
