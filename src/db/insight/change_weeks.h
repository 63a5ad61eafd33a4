#pragma once

// Which home-measurement weeks show the readings before and after a change of treatment: the
// week that ends the day before the change, and the latest complete week that begins 14 days or
// more after it, while that treatment still holds. The weeks themselves are read by the
// home-measurement week's own rules. Pure rules: no store, no clock.

#include <chrono>
#include <optional>

namespace db::insight {

/// Days a change is given to settle before the readings after it are compared.
inline constexpr int kDaysBeforeAfterWeek = 14;

/// The dates an "after" week may end on, both included.
struct AfterWeekEnds {
    std::chrono::year_month_day first;
    std::chrono::year_month_day last;
};

struct ChangeWeeks {
    std::chrono::year_month_day before_end;
    /// None while no complete week has passed 14 days after the change, or when the next change
    /// came before one could.
    std::optional<AfterWeekEnds> after_ends;
};

/// The weeks of a change on `change`; a week is complete once its last day is before `today`,
/// and the next change of the person's treatment (if any) ends what this one can show.
ChangeWeeks change_weeks(std::chrono::year_month_day change, std::optional<std::chrono::year_month_day> next_change,
                         std::chrono::year_month_day today);

/// The "after" week's last day: the latest date with readings among `ends` (`latest_reading` is
/// the person's newest reading date up to `ends.last`), or `ends.last` when none of them has any.
std::chrono::year_month_day after_week_end(const AfterWeekEnds& ends,
                                           std::optional<std::chrono::year_month_day> latest_reading);

/// The first day of the last 12 months up to `today`: the same date a year earlier (28 February
/// for a 29 February).
std::chrono::year_month_day twelve_months_before(std::chrono::year_month_day today);

}  // namespace db::insight
