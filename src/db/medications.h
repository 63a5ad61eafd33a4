#pragma once

// What each person takes: periods of one medication at one dose. A change of dose ends the
// period the day before and starts a new one, so the history stays exact; periods of one
// medication never overlap.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "db/medication_rules.h"

namespace db {

/// One stored period.
struct Medication {
    std::int64_t medication_id = 0;
    MedicationEntry entry;
};

// Each opens its own read-write store connection and runs the store schema step. A broken rule
// fails with every broken rule's sentence, one per line; nothing is stored then.

/// Adds a period for an active person; answers its id.
std::expected<std::int64_t, std::string> add_medication(std::int64_t person_id, const MedicationEntry& entry);
/// Ends the period the day before `changed_on` and starts one at `dose` on it, until the old
/// period's stop; answers the new period's id.
std::expected<std::int64_t, std::string> change_medication_dose(std::int64_t medication_id, const std::string& dose,
                                                                const std::string& changed_on);
std::expected<void, std::string> stop_medication(std::int64_t medication_id, const std::string& stopped_on);
/// Replaces every field of a period; an absent stop means it is taken, an absent note removes it.
std::expected<void, std::string> update_medication(std::int64_t medication_id, const MedicationEntry& entry);
std::expected<void, std::string> delete_medication(std::int64_t medication_id);

/// Every period of the person, newest start first; none for an unknown person.
std::expected<std::vector<Medication>, std::string> list_medications(std::int64_t person_id);

}  // namespace db
