/*
 * Works out by calendar arithmetic which weeks to compare around a treatment change, picks the
 * closing day of the later one, and finds the date twelve months back.
 */
#include "db/insight/change_weeks.h"

#include <algorithm>

namespace db::insight {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr int kWeekDays = 7;

year_month_day shifted(year_month_day date, int by) { return year_month_day{sys_days{date} + days{by}}; }

}  // namespace

ChangeWeeks change_weeks(year_month_day change, std::optional<year_month_day> next_change, year_month_day today) {
    ChangeWeeks weeks{shifted(change, -1), std::nullopt};
    // Day 14 is the week's first day, so its seventh is day 20: a change on 1 March gives 21 March
    // at the earliest.
    const year_month_day first = shifted(change, kDaysBeforeAfterWeek + kWeekDays - 1);
    year_month_day last = shifted(today, -1);
    if (next_change) last = std::min(last, shifted(*next_change, -1));
    if (sys_days{first} <= sys_days{last}) weeks.after_ends = AfterWeekEnds{first, last};
    return weeks;
}

year_month_day after_week_end(const AfterWeekEnds& ends, std::optional<year_month_day> latest_reading) {
    if (latest_reading && sys_days{*latest_reading} >= sys_days{ends.first} &&
        sys_days{*latest_reading} <= sys_days{ends.last})
        return *latest_reading;
    return ends.last;
}

year_month_day twelve_months_before(year_month_day today) {
    // Subtracting a year leaves month and day as they are, so 29 February 2024 becomes an invalid
    // 29 February 2023.
    const year_month_day same_day{today.year() - std::chrono::years{1}, today.month(), today.day()};
    if (same_day.ok()) return same_day;
    return year_month_day{
        std::chrono::year_month_day_last{same_day.year(), std::chrono::month_day_last{today.month()}}};
}

}  // namespace db::insight
