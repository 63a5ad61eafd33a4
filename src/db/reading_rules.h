#pragma once

// What a reading entered by hand or imported from a file must be before it is stored. The rules
// name their field first ("Systolic must be ..."), so that the page can place each beside it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

/// A reading as a person gives it.
struct ReadingEntry {
    std::string taken_at;  // "YYYY-MM-DDTHH:MM:SS", local wall-clock time like a monitor's
    std::int64_t systolic = 0;
    std::int64_t diastolic = 0;
    std::optional<std::int64_t> pulse;  // none: not measured
    std::optional<std::string> note = std::nullopt;
};

/// The readings table keeps no NULL pulse: 0 stands for none.
inline std::int64_t stored_pulse(const std::optional<std::int64_t>& pulse) { return pulse.value_or(0); }

inline constexpr std::size_t kMaxNoteChars = 500;

/// The stored form "YYYY-MM-DDTHH:MM:SS" of "YYYY-MM-DD HH:MM", "YYYY-MM-DDTHH:MM", either with
/// ":SS"; nothing when the text is not a real date and time of one of those forms.
std::optional<std::string> normalize_reading_time(std::string_view text);

/// The note as stored: trimmed, an empty one is none; "Note must be 500 characters or less." past that.
std::expected<std::optional<std::string>, std::string> normalize_note(const std::optional<std::string>& note);

/// The entry as stored (time in the stored form, note trimmed), or every rule it breaks, one
/// sentence each in the order of the fields. `now` is the local time in the stored form.
std::expected<ReadingEntry, std::vector<std::string>> check_reading(const ReadingEntry& entry, std::string_view now);

/// This computer's local time in the stored form; TZ governs it, as it does a monitor's clock setting.
std::string local_now();

}  // namespace db
