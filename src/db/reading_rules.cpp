/*
 * Checks a reading against fixed ranges and brings its time and note into one stored form. The
 * work is done on a copy of the entry: a rule that fails adds its sentence to a list, and the copy
 * is handed back only if that list stays empty. Times are compared as text, which gives their
 * order in time only while both sides have the same fixed-width form.
 */
#include "db/reading_rules.h"

#include <fmt/format.h>

#include "db/profile_text.h"
#include "util/local_time.h"

namespace db {
namespace {

struct Range {
    std::string_view label;
    std::int64_t min;
    std::int64_t max;
    std::string_view unit;
};

constexpr Range kSystolic{"Systolic", 60, 260, "mmHg"};
constexpr Range kDiastolic{"Diastolic", 30, 160, "mmHg"};
constexpr Range kPulse{"Pulse", 30, 220, "bpm"};

// Both ends count as inside: a systolic value of 60 or 260 passes, 59 or 261 does not.
bool in(const Range& range, std::int64_t value) { return value >= range.min && value <= range.max; }

std::string outside(const Range& range) {
    return fmt::format("{} must be between {} and {} {}.", range.label, range.min, range.max, range.unit);
}

// Takes ASCII digits only, so a sign or a space fails; with a max of 23, "23" passes and "24" does
// not.
bool two_digits(std::string_view text, std::size_t at, int max) {
    if (at + 2 > text.size()) return false;
    const char tens = text[at];
    const char ones = text[at + 1];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return false;
    return (tens - '0') * 10 + (ones - '0') <= max;
}

}  // namespace

std::optional<std::string> normalize_reading_time(std::string_view text) {
    // 16 characters without seconds, 19 with them.
    if (text.size() != 16 && text.size() != 19) return std::nullopt;
    // The length test above keeps the fixed positions used from here on within the text.
    const std::string_view date = text.substr(0, 10);
    if (!is_valid_iso_date(date) || (text[10] != 'T' && text[10] != ' ')) return std::nullopt;
    if (!two_digits(text, 11, 23) || text[13] != ':' || !two_digits(text, 14, 59)) return std::nullopt;
    if (text.size() == 19 && (text[16] != ':' || !two_digits(text, 17, 59))) return std::nullopt;
    // "2024-05-01 08:30" becomes "2024-05-01T08:30:00"; when seconds are given, the tail from
    // position 16 brings its own colon.
    return fmt::format("{}T{}{}", date, text.substr(11, 5), text.size() == 19 ? text.substr(16) : ":00");
}

std::expected<std::optional<std::string>, std::string> normalize_note(const std::optional<std::string>& note) {
    return normalize_optional_text(note, "Note", kMaxNoteChars);
}

std::expected<ReadingEntry, std::vector<std::string>> check_reading(const ReadingEntry& entry, std::string_view now) {
    std::vector<std::string> broken;
    ReadingEntry checked = entry;
    if (auto time = normalize_reading_time(entry.taken_at); !time)
        broken.emplace_back("Date and time must use YYYY-MM-DD HH:MM.");
    else if (*time > now)
        broken.emplace_back("Date and time cannot be in the future.");
    else
        checked.taken_at = *time;

    const bool systolic_ok = in(kSystolic, entry.systolic);
    const bool diastolic_ok = in(kDiastolic, entry.diastolic);
    if (!systolic_ok) broken.push_back(outside(kSystolic));
    // Only between two plausible values does their order say something of its own.
    if (systolic_ok && diastolic_ok && entry.systolic <= entry.diastolic)
        broken.emplace_back("Systolic must be higher than diastolic.");
    if (!diastolic_ok) broken.push_back(outside(kDiastolic));
    // An absent pulse passes, but an entered 0 is out of range, although 0 is how absence is
    // stored.
    if (entry.pulse && !in(kPulse, *entry.pulse)) broken.push_back(outside(kPulse));

    if (auto note = normalize_note(entry.note); !note)
        broken.push_back(note.error());
    else
        checked.note = std::move(*note);

    if (!broken.empty()) return std::unexpected(std::move(broken));
    return checked;
}

std::string local_now() { return util::local_time_text("%Y-%m-%dT%H:%M:%S"); }

}  // namespace db
