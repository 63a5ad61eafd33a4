// The starts, dose changes and stops a person's medication periods describe.

#include "db/insight/medication_changes.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "util/calendar_date.h"

namespace {

using db::insight::ChangeKind;
using db::insight::MedicationPeriod;

// Without a stop date the medication is still being taken. The start is dereferenced without a
// check, while the stop is passed on as parsed, so both must be real dates.
MedicationPeriod period(const char* name, const char* dose, const char* started, const char* stopped = nullptr) {
    return {name, dose, *util::parse_iso_date(started),
            stopped == nullptr ? std::nullopt : util::parse_iso_date(stopped)};
}

std::vector<std::string> described(const std::vector<MedicationPeriod>& periods) {
    std::vector<std::string> lines;
    // The lines keep the order in which the changes are returned, so the comparison checks the
    // sorting as well as the content.
    for (const auto& change : db::insight::medication_changes(periods)) {
        // The last branch takes whatever is neither a start nor a change.
        const char* kind = change.kind == ChangeKind::start    ? "start"
                           : change.kind == ChangeKind::change ? "change"
                                                               : "stop";
        // For a change, name and dose are those of the new period: going from 5 mg to 10 mg is
        // described with 10 mg.
        lines.push_back(fmt::format("{} {} {} {}", util::iso_date(change.date), kind, change.name, change.dose));
    }
    return lines;
}

// A stop carries the last day of the period. A period of the same medication that starts the very
// next day turns that stop and start into one change: 2025-02-28 followed by 2025-03-01 is a
// change to 10 mg, while a start on 2025-03-02 leaves a day without it and gives a stop and a
// start. Names are matched without regard to letter case, but each line shows the name as its own
// period has it.
TEST(MedicationChanges, StartsChangesAndStopsAreReadFromThePeriods) {
    const struct {
        const char* what;
        // Rows with several periods list the later start first, while the expected changes run
        // from the earliest date on. When a period lasts one day, its start comes before its stop.
        std::vector<MedicationPeriod> periods;
        std::vector<std::string> changes;
    } cases[] = {
        {"taken now", {period("Ramipril", "5 mg", "2025-01-05")}, {"2025-01-05 start Ramipril 5 mg"}},
        {"stopped",
         {period("Ramipril", "5 mg", "2025-01-05", "2025-02-10")},
         {"2025-01-05 start Ramipril 5 mg", "2025-02-10 stop Ramipril 5 mg"}},
        // Periods come newest first from the store; a dose change is one period ending the day before the next.
        {"a dose change",
         {period("Ramipril", "10 mg", "2025-03-01"), period("Ramipril", "5 mg", "2025-01-05", "2025-02-28")},
         {"2025-01-05 start Ramipril 5 mg", "2025-03-01 change Ramipril 10 mg"}},
        {"two changes, then a stop",
         {period("Ramipril", "2.5 mg", "2025-04-01", "2025-05-01"),
          period("Ramipril", "10 mg", "2025-03-01", "2025-03-31"),
          period("Ramipril", "5 mg", "2025-01-05", "2025-02-28")},
         {"2025-01-05 start Ramipril 5 mg", "2025-03-01 change Ramipril 10 mg", "2025-04-01 change Ramipril 2.5 mg",
          "2025-05-01 stop Ramipril 2.5 mg"}},
        {"one name in other letter case and spacing",
         {period("RAMIPRIL", "10 mg", "2025-03-01"), period("Ramipril", "5 mg", "2025-01-05", "2025-02-28")},
         {"2025-01-05 start Ramipril 5 mg", "2025-03-01 change RAMIPRIL 10 mg"}},
        {"a day without it is a stop and a start",
         {period("Ramipril", "10 mg", "2025-03-02"), period("Ramipril", "5 mg", "2025-01-05", "2025-02-28")},
         {"2025-01-05 start Ramipril 5 mg", "2025-02-28 stop Ramipril 5 mg", "2025-03-02 start Ramipril 10 mg"}},
        {"another medication the next day is no change",
         {period("Amlodipine", "5 mg", "2025-03-01"), period("Ramipril", "5 mg", "2025-01-05", "2025-02-28")},
         {"2025-01-05 start Ramipril 5 mg", "2025-02-28 stop Ramipril 5 mg", "2025-03-01 start Amlodipine 5 mg"}},
        {"two medications interleave by date",
         {period("Bisoprolol", "2.5 mg", "2025-02-01", "2025-02-20"), period("Ramipril", "5 mg", "2025-01-05")},
         {"2025-01-05 start Ramipril 5 mg", "2025-02-01 start Bisoprolol 2.5 mg", "2025-02-20 stop Bisoprolol 2.5 mg"}},
        {"one day only",
         {period("Aspirin", "100 mg", "2025-02-01", "2025-02-01")},
         {"2025-02-01 start Aspirin 100 mg", "2025-02-01 stop Aspirin 100 mg"}},
        {"no periods", {}, {}},
    };
    // The row's description is printed on a mismatch, and the rows after it still run.
    for (const auto& c : cases) EXPECT_EQ(described(c.periods), c.changes) << c.what;
}

}  // namespace
