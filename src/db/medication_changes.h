#pragma once

// Each change of a person's treatment with the home-measurement weeks before and after it, read
// by `get_home_bp_summary` itself, so that they follow every rule of the week a doctor reads.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "db/insight/home_week.h"
#include "db/insight/medication_changes.h"

namespace db {

struct ComparedChange {
    insight::MedicationChange change;
    insight::HomeWeek before;                // the week ending the day before the change
    std::optional<insight::HomeWeek> after;  // none until a complete week 14 days or more after it exists
};

/// The person's changes on or after `since` ("YYYY-MM-DD"; by default the first day of the last
/// 12 months), newest first. "DB_NOT_FOUND" before the file exists.
std::expected<std::vector<ComparedChange>, std::string> get_medication_changes(std::int64_t person_id,
                                                                               const std::optional<std::string>& since);

}  // namespace db
