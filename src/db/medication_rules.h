#pragma once

// What a medication period must be before it is stored. The rules name their field first
// ("Dose must be ..."), so that the page can place each beside it.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

/// A period of one medication as a person gives it; dates are "YYYY-MM-DD" and both count as taken.
struct MedicationEntry {
    std::string name;
    std::string dose;      // free text such as "5 mg"
    std::string schedule;  // "morning", "evening", "both", or the person's own words
    std::string started_on;
    std::optional<std::string> stopped_on = std::nullopt;  // none while taken
    std::optional<std::string> note = std::nullopt;
};

inline constexpr std::size_t kMaxMedicationTextChars = 100;

/// The entry as stored (texts trimmed, an empty note none), or every rule it breaks, one sentence
/// each in the order of the fields. `today` is the local date "YYYY-MM-DD".
std::expected<MedicationEntry, std::vector<std::string>> check_medication(const MedicationEntry& entry,
                                                                          std::string_view today);

/// The dose as stored, or why it cannot be.
std::expected<std::string, std::string> check_dose(std::string_view dose);

/// Why `text` cannot be the date of the field `label` (not a date, or after `today`); none when it can.
std::optional<std::string> past_date_error(std::string_view label, std::string_view text, std::string_view today);

/// This computer's local date "YYYY-MM-DD", which every date of a medication is compared with.
std::string local_today();

}  // namespace db
