#pragma once

// The changes of treatment a person's medication periods describe. A dose change is stored as one
// period ending the day before the next of the same medication starts, so the start, change and
// stop a doctor asks about are read from the periods themselves. Pure rules: no store, no clock.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace db::insight {

/// What the rules read of a stored period; both dates count as taken.
struct MedicationPeriod {
    std::string name;
    std::string dose;
    std::chrono::year_month_day started_on;
    std::optional<std::chrono::year_month_day> stopped_on;  // none while taken
};

enum class ChangeKind { start, change, stop };

struct MedicationChange {
    std::chrono::year_month_day date;
    ChangeKind kind;
    std::string name;
    std::string dose;  // the dose started or changed to; for a stop, the dose stopped
};

/// Whether two names are one medication: Unicode letter case and white space at the ends aside.
bool same_medication(std::string_view a, std::string_view b);

/// Every start, dose change and stop, oldest first. A period that begins the day after one of the
/// same medication ends is a change of dose, not a stop and a start.
std::vector<MedicationChange> medication_changes(std::span<const MedicationPeriod> periods);

}  // namespace db::insight
