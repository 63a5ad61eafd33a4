/*
 * Turns optional free text into the form it is kept in, or into a sentence naming the field that
 * is too long, and tests whether a text is a real date.
 */
#include "db/profile_text.h"

#include <fmt/format.h>
#include <glib.h>

#include "util/calendar_date.h"
#include "util/text.h"

namespace db {

std::expected<std::optional<std::string>, std::string> normalize_optional_text(const std::optional<std::string>& text,
                                                                               std::string_view label,
                                                                               std::size_t max_chars) {
    if (!text) return std::optional<std::string>{};
    std::string trimmed(util::trim(*text));
    if (trimmed.empty()) return std::optional<std::string>{};
    // Counts code points, not bytes: with a limit of 500, 500 two-byte letters pass although they
    // fill 1000 bytes.
    const auto chars = static_cast<std::size_t>(g_utf8_strlen(trimmed.data(), static_cast<gssize>(trimmed.size())));
    if (chars > max_chars) return std::unexpected(fmt::format("{} must be {} characters or less.", label, max_chars));
    return std::optional<std::string>(std::move(trimmed));
}

bool is_valid_iso_date(std::string_view text) { return util::parse_iso_date(text).has_value(); }

}  // namespace db
