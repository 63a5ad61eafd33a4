/*
 * Checks the summary of a person's home blood pressure week by storing readings and comparing the
 * result with text. Small builders make lists of readings, the fixture inserts them for one
 * person, and describe() turns the returned week into one line that a table row can state in full.
 * The summary is asked for by person and optional end date and reads the same temporary database
 * that the fixture writes. The remaining tests cover the counts per date, the separation of
 * people, refused arguments, the default end date, a missing database and the query plan.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/home_bp_summary.h"
#include "db/people.h"
#include "db/read_pool.h"
#include "db/schema.h"
#include "db/statement.h"
#include "db/temp_home.h"
#include "support/error_of.h"

namespace {

using testing_support::error_of;

// The time is local date and time text joined by T, such as 2024-05-02T07:00:00. A pulse of 0
// stands for a reading without one.
struct Reading {
    std::string taken_at;
    int systolic, diastolic, pulse;
};

/// The same pressure at each of `times` on `date`.
std::vector<Reading> at(const std::string& date, std::initializer_list<const char*> times, int systolic, int diastolic,
                        int pulse) {
    std::vector<Reading> readings;
    for (const char* time : times) readings.push_back({date + "T" + time, systolic, diastolic, pulse});
    return readings;
}

/// The same pressure at each of `times` on every date from day `first` to day `last` of May 2024.
std::vector<Reading> daily(int first, int last, std::initializer_list<const char*> times, int systolic, int diastolic,
                           int pulse) {
    std::vector<Reading> readings;
    for (int day = first; day <= last; ++day) {
        // The day is padded to two digits, since a date such as 2024-05-3 would be neither valid
        // ISO text nor in order when compared as text.
        auto more = at(fmt::format("2024-05-{:02}", day), times, systolic, diastolic, pulse);
        readings.insert(readings.end(), more.begin(), more.end());
    }
    return readings;
}

// The parts are appended as given, without sorting by time. A row can thus store the 07:00
// readings of six days before the first 07:01 reading, and the summary must not depend on the
// order of insertion.
std::vector<Reading> join(std::initializer_list<std::vector<Reading>> parts) {
    std::vector<Reading> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

/// The pulse says of how many readings it is when some of the `count` had none.
std::string means_text(const db::insight::Means& means, std::int64_t count) {
    // The plain format prints a whole number without decimals and a rounded mean with its one
    // digit, so 136.0 reads 136 and 80.1 stays 80.1. A dash marks a mean that has no pulse to work
    // from.
    std::string pulse = means.pulse ? fmt::format("{}", *means.pulse) : "-";
    if (means.pulse_count != count) pulse += fmt::format(" ({} with a pulse)", means.pulse_count);
    return fmt::format("{}/{}/{}", means.systolic, means.diastolic, pulse);
}

// The session's own count is passed on, so the note on missing pulses compares with the readings
// of that session and not with those of the week.
std::string session_text(const std::optional<db::insight::SessionMeans>& session) {
    return session ? fmt::format("{}: {}", session->count, means_text(session->means, session->count)) : "none";
}

std::string_view status_text(db::insight::HomeStatus status) {
    // There is no default branch, so a compiler can warn when a new status is not handled. The
    // insufficient case leaves the switch and shares the final return.
    switch (status) {
        case db::insight::HomeStatus::high:
            return "high";
        case db::insight::HomeStatus::normal:
            return "normal";
        case db::insight::HomeStatus::insufficient:
            break;
    }
    return "insufficient";
}

/// Every figure of a week on one line, so that a table row can spell the expectation out.
std::string describe(const db::insight::HomeWeek& week) {
    // Readings outside both sessions are mentioned only when there are some. A row that does not
    // mention them therefore still fails if the summary counts one.
    return fmt::format("{}..{} left out {}; {} on {} days; average {}; morning {}; evening {}; {}{}", week.period_start,
                       week.period_end, week.excluded_day.value_or("none"), week.readings_used, week.days_used,
                       week.average ? means_text(*week.average, week.readings_used) : "none",
                       session_text(week.morning), session_text(week.evening), status_text(week.status),
                       week.outside_sessions == 0 ? "" : fmt::format("; {} outside", week.outside_sessions));
}

// One person with one monitor in a fresh database for each test. The ids stay 0 until SetUp() has
// stored both.
class HomeBpSummary : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running without its person and monitor.
        ASSERT_TRUE(db::ensure_app_db());
        person_ = testing_db::add_person(c_, "Ann");
        cuff_ = testing_db::add_device(c_, person_, "BP7250");
    }

    // A device id of 0 stands for the person's first monitor. The readings always go to that
    // person, so a test about someone else has to insert them directly.
    void add(const std::vector<Reading>& readings, std::int64_t device = 0) {
        for (const auto& r : readings)
            testing_db::add_reading(c_, person_, device == 0 ? cuff_ : device, r.taken_at, r.systolic, r.diastolic,
                                    r.pulse);
    }

    // The home must be declared before the connection: members are built in this order, so the
    // temporary location is in place when the store is opened. They are destroyed in reverse, so
    // the connection goes before the home.
    testing_db::TempHome home_;
    db::Connection c_ = testing_db::open_seeded_store();
    std::int64_t person_ = 0;
    std::int64_t cuff_ = 0;
};

// The week is the end date and the six days before it. The first date with a morning or evening
// reading is left out, and the means use the session readings of the other dates. A verdict needs
// at least 12 such readings on at least 3 days; with fewer the means are still given but the
// status is insufficient. A systolic average of 135 is enough for high, whatever the diastolic
// one.
TEST_F(HomeBpSummary, FollowsTheHomeMeasurementProtocol) {
    struct Case {
        const char* name;
        std::vector<Reading> readings;
        // Without a value the week ends on the date of the latest reading that has a real calendar
        // date.
        std::optional<std::string> end_date;
        // Must match the output of describe() to the letter, including the order of the figures.
        std::string expected;
    };
    // The type deduced here is std::initializer_list<const char*>, which is what daily() takes.
    // Its array lives as long as this variable, so several rows can use it.
    const auto twice_a_day = {"07:00:00", "19:00:00"};
    // In the first row six readings each of 130, 132, 140 and 142 give 136; with the four of 200
    // on the left-out day it would be about 145. In the session bounds row the readings at
    // 03:59:59, 12:00:00 and 17:59:59 fall outside, which leaves 110, 120, 150 and 160 with a mean
    // of 135, but on one day, so the status is insufficient. In the row on rounding the morning
    // mean is 134.9 and the status is still high, because it follows the average of both sessions.
    const Case cases[] = {
        {"a complete week: 2 + 2 readings a day for 7 days, the first day's far off",
         join({at("2024-05-02", {"07:00:00", "07:01:00", "20:00:00", "20:01:00"}, 200, 120, 100),
               daily(3, 8, {"07:00:00"}, 130, 80, 60), daily(3, 8, {"07:01:00"}, 132, 82, 62),
               daily(3, 8, {"20:00:00"}, 140, 86, 70), daily(3, 8, {"20:01:00"}, 142, 88, 72)}),
         "2024-05-08",
         "2024-05-02..2024-05-08 left out 2024-05-02; 24 on 6 days; average 136/84/66; morning 12: 131/81/61; "
         "evening 12: 141/87/71; high"},
        {"without an end date the week ends on the latest reading's date",
         join({at("2024-05-04", {"08:00:00", "08:02:00"}, 150, 95, 80), daily(5, 8, {"08:00:00"}, 120, 80, 60),
               daily(5, 8, {"08:02:00"}, 122, 78, 64)}),
         std::nullopt,
         "2024-05-02..2024-05-08 left out 2024-05-04; 8 on 4 days; average 121/79/62; morning 8: 121/79/62; "
         "evening none; insufficient"},
        {"11 remaining readings are not enough, however high",
         join({at("2024-05-02", {"07:00:00"}, 200, 100, 90), daily(3, 7, twice_a_day, 140, 90, 70),
               at("2024-05-08", {"07:00:00"}, 140, 90, 70)}),
         "2024-05-08",
         "2024-05-02..2024-05-08 left out 2024-05-02; 11 on 6 days; average 140/90/70; morning 6: 140/90/70; "
         "evening 5: 140/90/70; insufficient"},
        {"12 remaining readings are enough",
         join({at("2024-05-02", {"07:00:00"}, 200, 100, 90), daily(3, 8, twice_a_day, 140, 90, 70)}), "2024-05-08",
         "2024-05-02..2024-05-08 left out 2024-05-02; 12 on 6 days; average 140/90/70; morning 6: 140/90/70; "
         "evening 6: 140/90/70; high"},
        {"session bounds: 04:00:00 and 11:59:59 are morning, 18:00:00 and 23:59:59 evening",
         join({at("2024-05-07", {"08:00:00"}, 120, 80, 60), at("2024-05-08", {"03:59:59"}, 100, 80, 60),
               at("2024-05-08", {"04:00:00"}, 110, 80, 60), at("2024-05-08", {"11:59:59"}, 120, 80, 60),
               at("2024-05-08", {"12:00:00"}, 130, 80, 60), at("2024-05-08", {"17:59:59"}, 140, 80, 60),
               at("2024-05-08", {"18:00:00"}, 150, 80, 60), at("2024-05-08", {"23:59:59"}, 160, 80, 60)}),
         "2024-05-08",
         "2024-05-02..2024-05-08 left out 2024-05-07; 4 on 1 days; average 135/80/60; morning 2: 115/80/60; "
         "evening 2: 155/80/60; insufficient; 3 outside"},
        {"12 readings on 2 days are not enough",
         join(
             {at("2024-05-06", {"07:00:00"}, 120, 80, 60),
              at("2024-05-07", {"07:00:00", "07:01:00", "07:02:00", "19:00:00", "19:01:00", "19:02:00"}, 140, 90, 70),
              at("2024-05-08", {"07:00:00", "07:01:00", "07:02:00", "19:00:00", "19:01:00", "19:02:00"}, 140, 90, 70)}),
         "2024-05-08",
         "2024-05-02..2024-05-08 left out 2024-05-06; 12 on 2 days; average 140/90/70; morning 6: 140/90/70; "
         "evening 6: 140/90/70; insufficient"},
        {"12 readings on 3 days are enough",
         join({at("2024-05-05", {"07:00:00"}, 120, 80, 60),
               daily(6, 8, {"07:00:00", "07:01:00", "19:00:00", "19:01:00"}, 140, 90, 70)}),
         "2024-05-08",
         "2024-05-02..2024-05-08 left out 2024-05-05; 12 on 3 days; average 140/90/70; morning 6: 140/90/70; "
         "evening 6: 140/90/70; high"},
        {"readings at noon and at 02:00 count in no figure, and a day of only those is not the first",
         join({at("2024-05-02", {"02:00:00", "12:00:00"}, 200, 120, 90), at("2024-05-03", {"07:00:00"}, 200, 120, 90),
               daily(4, 8, {"07:00:00", "07:01:00", "19:00:00"}, 120, 80, 60),
               at("2024-05-05", {"12:30:00"}, 200, 120, 90)}),
         "2024-05-08",
         "2024-05-02..2024-05-08 left out 2024-05-03; 15 on 5 days; average 120/80/60; morning 10: 120/80/60; "
         "evening 5: 120/80/60; normal; 3 outside"},
        {"systolic exactly 135.0 with diastolic 70 is at the threshold",
         join({at("2024-05-02", {"08:00:00"}, 100, 60, 60), daily(3, 8, {"07:00:00"}, 134, 70, 60),
               daily(3, 8, {"19:00:00"}, 136, 70, 60)}),
         "2024-05-08",
         "2024-05-02..2024-05-08 left out 2024-05-02; 12 on 6 days; average 135/70/60; morning 6: 134/70/60; "
         "evening 6: 136/70/60; high"},
        // 2699 / 20 = 134.95 exactly, whose nearest double lies below it; 1601 / 20 = 80.05; 1201 / 20 = 60.05.
        {"means ending in .05 round away from zero, and the status reads the rounded figure",
         join({at("2024-05-02", {"08:00:00"}, 100, 60, 60), at("2024-05-03", {"07:00:00"}, 134, 81, 61),
               at("2024-05-03", {"07:01:00", "19:00:00", "19:01:00"}, 135, 80, 60),
               daily(4, 7, {"07:00:00", "07:01:00", "19:00:00", "19:01:00"}, 135, 80, 60)}),
         "2024-05-08",
         "2024-05-02..2024-05-08 left out 2024-05-02; 20 on 5 days; average 135/80.1/60.1; "
         "morning 10: 134.9/80.1/60.1; evening 10: 135/80/60; high"},
        {"below the threshold on both",
         join({at("2024-05-02", {"08:00:00"}, 180, 110, 60), daily(3, 8, twice_a_day, 134, 84, 66)}), "2024-05-08",
         "2024-05-02..2024-05-08 left out 2024-05-02; 12 on 6 days; average 134/84/66; morning 6: 134/84/66; "
         "evening 6: 134/84/66; normal"},
        {"readings after the end date and before the week are not counted",
         join({at("2024-04-25", {"08:00:00"}, 200, 120, 90), daily(1, 5, twice_a_day, 120, 80, 60),
               at("2024-05-06", {"08:00:00"}, 200, 120, 90)}),
         "2024-05-05",
         "2024-04-29..2024-05-05 left out 2024-05-01; 8 on 4 days; average 120/80/60; morning 4: 120/80/60; "
         "evening 4: 120/80/60; insufficient"},
        {"a week without readings", daily(1, 8, twice_a_day, 120, 80, 60), "2024-04-20",
         "2024-04-14..2024-04-20 left out none; 0 on 0 days; average none; morning none; evening none; "
         "insufficient"},
        {"readings without a pulse are left out of the pulse means only",
         join({at("2024-05-02", {"08:00:00"}, 100, 60, 60), daily(3, 8, {"07:00:00"}, 130, 80, 70),
               daily(3, 8, {"19:00:00"}, 130, 80, 0)}),
         "2024-05-08",
         "2024-05-02..2024-05-08 left out 2024-05-02; 12 on 6 days; average 130/80/70 (6 with a pulse); "
         "morning 6: 130/80/70; evening 6: 130/80/- (0 with a pulse); normal"},
        {"a stored date the calendar does not have neither ends the week nor counts in it",
         join({daily(2, 8, twice_a_day, 120, 80, 60), at("2024-06-31", {"07:00:00"}, 200, 120, 90)}), std::nullopt,
         "2024-05-02..2024-05-08 left out 2024-05-02; 12 on 6 days; average 120/80/60; morning 6: 120/80/60; "
         "evening 6: 120/80/60; normal"},
        {"one measured day leaves nothing", at("2024-05-08", {"07:00:00", "19:00:00"}, 120, 80, 60), std::nullopt,
         "2024-05-02..2024-05-08 left out 2024-05-08; 0 on 0 days; average none; morning none; evening none; "
         "insufficient"},
    };
    for (const auto& c : cases) {
        // The rows share one database and one person, so readings of the row before would
        // otherwise count in this week.
        testing_db::exec(c_, "DELETE FROM readings");
        add(c.readings);
        auto week = db::get_home_bp_summary(person_, c.end_date);
        // Stops the test, as the week is dereferenced next. A wrong figure below only marks its
        // row and lets the others run.
        ASSERT_TRUE(week) << c.name << ": " << week.error();
        EXPECT_EQ(describe(*week), c.expected) << c.name;
    }
}

// Each of the seven dates gets an entry, also those without readings. The reading at 13:00 counts
// for its date but for neither session, so 2024-05-04 shows 3 readings, 2 in the morning and 0 in
// the evening. That date is counted here although the means leave it out.
TEST_F(HomeBpSummary, CountsEachDateAndItsSessionsForTheCalendar) {
    add(join({at("2024-05-04", {"07:00:00", "07:01:00", "13:00:00"}, 120, 80, 60),
              at("2024-05-06", {"21:00:00"}, 120, 80, 60), at("2024-05-08", {"06:00:00", "22:00:00"}, 120, 80, 60)}));
    auto week = db::get_home_bp_summary(person_, "2024-05-08");
    ASSERT_TRUE(week) << week.error();
    std::vector<std::string> days;
    for (const auto& day : week->days)
        days.push_back(fmt::format("{} {} {} {}", day.date, day.readings, day.morning, day.evening));
    EXPECT_EQ(days,
              (std::vector<std::string>{"2024-05-02 0 0 0", "2024-05-03 0 0 0", "2024-05-04 3 2 0", "2024-05-05 0 0 0",
                                        "2024-05-06 1 0 1", "2024-05-07 0 0 0", "2024-05-08 2 1 1"}));
}

// The two monitors each cover one session, so both must be read to get 12 readings: six of 120 and
// six of 140 average 130. Bob's readings of 200 on the same dates would lift that figure if they
// were let in.
TEST_F(HomeBpSummary, CountsEveryMonitorOfThePersonAndNoOneElses) {
    const auto bedroom = testing_db::add_device(c_, person_, "BLEsmart_2", std::string("Bedroom"));
    const auto bob = testing_db::add_person(c_, "Bob");
    const auto bobs_cuff = testing_db::add_device(c_, bob, "BLEsmart_3");
    add(daily(2, 8, {"07:00:00"}, 120, 80, 60));
    add(daily(2, 8, {"19:00:00"}, 140, 88, 70), bedroom);
    // Inserted without add(), which would store them for the fixture's person.
    for (const auto& r : daily(2, 8, {"07:00:00", "19:00:00"}, 200, 120, 100))
        testing_db::add_reading(c_, bob, bobs_cuff, r.taken_at, r.systolic, r.diastolic, r.pulse);
    auto week = db::get_home_bp_summary(person_, std::nullopt);
    ASSERT_TRUE(week) << week.error();
    EXPECT_EQ(describe(*week),
              "2024-05-02..2024-05-08 left out 2024-05-02; 12 on 6 days; average 130/84/65; morning 6: 120/80/60; "
              "evening 6: 140/88/70; normal");
}

TEST_F(HomeBpSummary, RefusesUnknownAndArchivedPeopleAndMalformedEndDates) {
    EXPECT_EQ(error_of(db::get_home_bp_summary(99, std::nullopt)), "Profile id 99 not found.");
    const auto bea = testing_db::add_person(c_, "Bea");
    // Archiving keeps the person known, so the message differs from the one for an id that does
    // not exist.
    ASSERT_TRUE(db::archive_person(bea));
    EXPECT_EQ(error_of(db::get_home_bp_summary(bea, std::nullopt)), fmt::format("Profile id {} is archived.", bea));
    // An empty string is a malformed date and not the same as no end date. A date followed by a
    // time is refused too.
    for (const char* bad : {"", "2024-5-08", "2024-02-30", "08/05/2024", "2024-05-08T00:00:00", "tomorrow",
                            // its week would start before the calendar's first year
                            "0000-01-03"})
        EXPECT_EQ(error_of(db::get_home_bp_summary(person_, bad)),
                  "End date must be a real date in the form YYYY-MM-DD.")
            << bad;
    // The counterpart to 2024-02-30: a leap day in a leap year is a real date and is accepted.
    EXPECT_TRUE(db::get_home_bp_summary(person_, "2024-02-29"));
}

// With no reading to end on, the week ends on the current date in local time, so the expected text
// is built with localtime_r() and not from UTC.
TEST_F(HomeBpSummary, WithoutReadingsTheWeekEndsToday) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d", &local);
    auto week = db::get_home_bp_summary(person_, std::nullopt);
    ASSERT_TRUE(week) << week.error();
    EXPECT_EQ(week->period_end, today);
    EXPECT_EQ(week->status, db::insight::HomeStatus::insufficient);
}

// A separate suite, because GoogleTest does not allow TEST and TEST_F under one suite name. No
// store is created in this home, and asking for a summary reports that instead of making one.
TEST(HomeBpSummaryWithoutDatabase, FailsWithDbNotFound) {
    testing_db::TempHome home;
    EXPECT_EQ(error_of(db::get_home_bp_summary(1, std::nullopt)), "DB_NOT_FOUND");
}

// The expected plan is a single index search, so a full scan or a separate sorting step would add
// or change a line and fail. SQLite prints the bounds as > and < even when the query includes
// them, so this text says nothing about whether the ends count.
TEST_F(HomeBpSummary, ReadsTheWeekAsOneIndexRange) {
    auto plan = db::query(c_, std::string("EXPLAIN QUERY PLAN ") + std::string(db::kHomeWeekReadingsQuery), "plan",
                          person_, "2024-05-02", "2024-05-08");
    ASSERT_TRUE(plan) << plan.error();
    // The fourth column of EXPLAIN QUERY PLAN holds the readable description of a step.
    std::string details;
    while (plan->step().value_or(false)) details += plan->text(3) + "\n";
    EXPECT_EQ(details,
              "SEARCH readings USING INDEX idx_readings_person_taken (person_id=? AND taken_at>? AND "
              "taken_at<?)\n");
}

}  // namespace
