// Which home-measurement weeks stand before and after a change of treatment.

#include "db/insight/change_weeks.h"

#include <gtest/gtest.h>

#include "util/calendar_date.h"

namespace {

using db::insight::AfterWeekEnds;

// The text must be a real ISO date, because the parse result is dereferenced without a check.
std::chrono::year_month_day date(const char* text) { return *util::parse_iso_date(text); }
// A null pointer in a table row becomes an empty optional, which is how a row says that there is
// no next change or no reading.
std::optional<std::chrono::year_month_day> maybe(const char* text) {
    return text == nullptr ? std::nullopt : std::optional(date(text));
}
std::string ends_text(const std::optional<AfterWeekEnds>& ends) {
    return ends ? util::iso_date(ends->first) + ".." + util::iso_date(ends->last) : "none";
}

// The first possible after week covers days 14 to 20 after the change, so the first end is the
// change plus 20 days: 2025-03-10 gives 2025-03-30. The last end is the day before today or the
// day before the next change, whichever is earlier. With today at 2025-03-30 the last end would be
// 2025-03-29, which lies before the first, so there is no range; one day later both ends are
// 2025-03-30.
TEST(ChangeWeeks, BeforeIsTheWeekToTheDayBeforeAfterTheLatestCompleteWeekFrom14DaysOn) {
    const struct {
        const char* what;
        const char* change;
        const char* next_change;  // nullptr: none
        const char* today;
        const char* before_end;
        const char* after_ends;
    } cases[] = {
        {"weeks long past", "2025-03-10", nullptr, "2025-06-01", "2025-03-09", "2025-03-30..2025-05-31"},
        {"the first possible week is not over yet", "2025-03-10", nullptr, "2025-03-30", "2025-03-09", "none"},
        {"the first possible week ended yesterday", "2025-03-10", nullptr, "2025-03-31", "2025-03-09",
         "2025-03-30..2025-03-30"},
        {"the next change came too soon", "2025-03-10", "2025-03-30", "2025-06-01", "2025-03-09", "none"},
        {"the next change ends the weeks", "2025-03-10", "2025-04-15", "2025-06-01", "2025-03-09",
         "2025-03-30..2025-04-14"},
        {"a next change after today", "2025-03-10", "2025-07-01", "2025-06-01", "2025-03-09", "2025-03-30..2025-05-31"},
        {"over the turn of the year", "2024-12-20", nullptr, "2025-02-01", "2024-12-19", "2025-01-09..2025-01-31"},
        {"over a leap day", "2024-02-20", nullptr, "2024-03-20", "2024-02-19", "2024-03-11..2024-03-19"},
        {"a change on the first of a month", "2025-03-01", nullptr, "2025-04-01", "2025-02-28",
         "2025-03-21..2025-03-31"},
    };
    for (const auto& c : cases) {
        const auto weeks = db::insight::change_weeks(date(c.change), maybe(c.next_change), date(c.today));
        EXPECT_EQ(util::iso_date(weeks.before_end), c.before_end) << c.what;
        EXPECT_EQ(ends_text(weeks.after_ends), c.after_ends) << c.what;
    }
}

// Both bounds are inclusive: a latest reading on 2025-03-30 or on 2025-05-31 is itself the end.
// One day before the range, or with no reading, the end falls back to the last possible one.
TEST(ChangeWeeks, TheAfterWeekEndsOnTheLatestDateWithReadingsItMay) {
    const AfterWeekEnds ends{date("2025-03-30"), date("2025-05-31")};
    const struct {
        const char* latest_reading;
        const char* end;
    } cases[] = {
        {"2025-05-20", "2025-05-20"},
        {"2025-03-30", "2025-03-30"},
        {"2025-05-31", "2025-05-31"},
        // Readings stopped before the first possible week: the latest complete week, empty.
        {"2025-03-29", "2025-05-31"},
        {nullptr, "2025-05-31"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(util::iso_date(db::insight::after_week_end(ends, maybe(c.latest_reading))), c.end)
            << (c.latest_reading ? c.latest_reading : "no readings");
}

// The year is stepped back, not a count of 365 days: that count would take 2025-01-01 to
// 2024-01-02, as 2024 has 366 days. A leap day has no counterpart a year earlier and moves back to
// 28 February.
TEST(ChangeWeeks, TheLast12MonthsBeginOnTheSameDateAYearEarlier) {
    const std::pair<const char*, const char*> cases[] = {{"2025-06-01", "2024-06-01"},
                                                         {"2025-03-01", "2024-03-01"},
                                                         {"2024-02-29", "2023-02-28"},
                                                         {"2025-01-01", "2024-01-01"}};
    for (const auto& [today, first] : cases)
        EXPECT_EQ(util::iso_date(db::insight::twelve_months_before(date(today))), first) << today;
}

}  // namespace
