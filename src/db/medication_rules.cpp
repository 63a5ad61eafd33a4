/*
 * Judges a medication period before it reaches the store and gives back the cleaned copy to be
 * stored. The checks touch no database, and the caller passes in today's date, so one call
 * measures both dates against the same day. Single-field checks are shared with the dose and stop
 * operations, which take less than a full entry.
 */
#include "db/medication_rules.h"

#include <fmt/format.h>

#include "db/profile_text.h"
#include "db/reading_rules.h"

namespace db {
namespace {

/// A text the period cannot do without, trimmed.
std::expected<std::string, std::string> required_text(std::string_view text, std::string_view label) {
    // Normalizing reports a blank text as none, which suits an optional field; here none becomes
    // an error.
    auto normalized = normalize_optional_text(std::string(text), label, kMaxMedicationTextChars);
    if (!normalized) return std::unexpected(normalized.error());
    if (!*normalized) return std::unexpected(fmt::format("{} cannot be empty.", label));
    return std::move(**normalized);
}

}  // namespace

std::expected<std::string, std::string> check_dose(std::string_view dose) { return required_text(dose, "Dose"); }

// The form is checked first because the text comparison below means nothing for other forms. Today
// itself passes.
std::optional<std::string> past_date_error(std::string_view label, std::string_view text, std::string_view today) {
    if (!is_valid_iso_date(text)) return fmt::format("{} must use YYYY-MM-DD.", label);
    // Dates of this one form compare as their text does.
    if (text > today) return fmt::format("{} cannot be in the future.", label);
    return std::nullopt;
}

std::expected<MedicationEntry, std::vector<std::string>> check_medication(const MedicationEntry& entry,
                                                                          std::string_view today) {
    std::vector<std::string> broken;
    // Starts as a full copy, so the dates pass through unchanged and only the texts are replaced.
    MedicationEntry checked = entry;
    const auto take = [&](std::expected<std::string, std::string> text, std::string& into) {
        if (text)
            into = std::move(*text);
        else
            broken.push_back(std::move(text.error()));
    };
    take(required_text(entry.name, "Name"), checked.name);
    take(check_dose(entry.dose), checked.dose);
    take(required_text(entry.schedule, "When taken"), checked.schedule);

    const auto started = past_date_error("Started on", entry.started_on, today);
    if (started) broken.push_back(*started);
    if (entry.stopped_on) {
        // The order of the dates is judged only when both are good by themselves, so one bad date
        // gives one sentence. Stopping on the starting day is allowed.
        if (auto stopped = past_date_error("Stopped on", *entry.stopped_on, today))
            broken.push_back(std::move(*stopped));
        else if (!started && *entry.stopped_on < entry.started_on)
            broken.emplace_back("Stopped on cannot be before started on.");
    }

    if (auto note = normalize_note(entry.note); !note)
        broken.push_back(note.error());
    else
        checked.note = std::move(*note);

    if (!broken.empty()) return std::unexpected(std::move(broken));
    return checked;
}

std::string local_today() { return local_now().substr(0, 10); }

}  // namespace db
