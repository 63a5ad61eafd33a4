/*
 * Turns stored medication periods into a dated list of starts, dose changes and stops by comparing
 * each period with all the others, so their input order matters only between changes of one day.
 */
#include "db/insight/medication_changes.h"

#include <algorithm>

#include "util/text.h"

namespace db::insight {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

// Both dates are days of taking: a stop on 9 May joins a start on 10 May, while a start on 11 May
// leaves a gap and counts as new.
bool continues(const MedicationPeriod& earlier, const MedicationPeriod& later) {
    return earlier.stopped_on && sys_days{*earlier.stopped_on} + days{1} == sys_days{later.started_on} &&
           same_medication(earlier.name, later.name);
}

}  // namespace

bool same_medication(std::string_view a, std::string_view b) {
    return util::utf8_lower(util::trim(a)) == util::utf8_lower(util::trim(b));
}

std::vector<MedicationChange> medication_changes(std::span<const MedicationPeriod> periods) {
    std::vector<MedicationChange> changes;
    for (const MedicationPeriod& period : periods) {
        const auto continued_from = [&](const MedicationPeriod& other) { return continues(other, period); };
        const auto continued_by = [&](const MedicationPeriod& other) { return continues(period, other); };
        const bool is_change = std::ranges::any_of(periods, continued_from);
        changes.push_back(
            {period.started_on, is_change ? ChangeKind::change : ChangeKind::start, period.name, period.dose});
        // A continued period yields no stop, since the later period already reports the change; an
        // open one has no stop date.
        if (period.stopped_on && std::ranges::none_of(periods, continued_by))
            changes.push_back({*period.stopped_on, ChangeKind::stop, period.name, period.dose});
    }
    // Stable, so that changes of one day keep the order their periods came in.
    std::ranges::stable_sort(changes, {}, [](const MedicationChange& change) { return sys_days{change.date}; });
    return changes;
}

}  // namespace db::insight
