// Medication periods, their changes and the home-measurement weeks before and after each change,
// through the command table against a real store.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/medication_rules.h"
#include "db/temp_home.h"
#include "lib/dispatcher.h"
#include "util/calendar_date.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

/// The local date `days` days from today.
std::string from_today(int days) {
    // Counting in sys_days gets month ends and leap days right: one day back from 2024-03-01 is
    // 2024-02-29. Results move with the day the test runs, so expected dates near today are built
    // with this function too and not written out.
    const auto today = util::parse_iso_date(db::local_today());
    return util::iso_date(std::chrono::year_month_day{std::chrono::sys_days{*today} + std::chrono::days{days}});
}

// Each test starts with Ann and her monitor in a store without medications, so the first period
// added gets id 1 and the tests can write ids as plain numbers. Readings are written straight into
// the store, while periods are added and read back through the dispatcher, so the tests compare
// what the commands answer.
class MedicationCommands : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dispatcher_.call("ensure_app_db", json::object()));
        auto c = testing_db::open_seeded_store();
        ann_ = testing_db::add_person(c, "Ann");
        monitor_ = testing_db::add_device(c, ann_, "BLEsmart_1");
    }

    /// The answer as JSON text, or the error text.
    std::string answer(const std::string& command, const json& args) {
        // Success and refusal come back as the same kind of text, so one table can hold expected
        // answers and expected errors side by side.
        auto result = dispatcher_.call(command, args);
        return result ? result->dump() : result.error();
    }
    ordered_json call(const std::string& command, const json& args) {
        auto result = dispatcher_.call(command, args);
        EXPECT_TRUE(result) << command << ": " << (result ? "" : result.error());
        // A failure is recorded but does not stop the test. The empty JSON returned then makes a
        // loop over the result run zero times, where reading the missing value would not be
        // allowed.
        return result ? *result : ordered_json();
    }

    json new_period(const std::string& name, const std::string& dose, const std::string& started_on,
                    const std::string& schedule = "morning") const {
        return {{"personId", ann_}, {"name", name}, {"dose", dose}, {"schedule", schedule}, {"startedOn", started_on}};
    }

    /// Ann's periods as listed, newest first: "id name dose schedule start..stop note".
    std::vector<std::string> periods() {
        // A period still being taken has nothing after "..", and a missing note is "-":
        // "2024-07-01.. -" is an open period without a note.
        std::vector<std::string> lines;
        for (const auto& p : call("list_medications", {{"personId", ann_}}))
            lines.push_back(fmt::format("{} {} {} {} {}..{} {}", p["medication_id"].dump(),
                                        p["name"].get<std::string>(), p["dose"].get<std::string>(),
                                        p["schedule"].get<std::string>(), p["started_on"].get<std::string>(),
                                        p["stopped_on"].is_null() ? "" : p["stopped_on"].get<std::string>(),
                                        p["note"].is_null() ? "-" : p["note"].get<std::string>()));
        return lines;
    }

    /// Ann's changes since `since`, newest first: "date kind name dose".
    std::vector<std::string> changes(const std::string& since) {
        std::vector<std::string> lines;
        for (const auto& c : call("get_medication_changes", {{"personId", ann_}, {"since", since}}))
            lines.push_back(fmt::format("{} {} {} {}", c["date"].get<std::string>(), c["kind"].get<std::string>(),
                                        c["name"].get<std::string>(), c["dose"].get<std::string>()));
        return lines;
    }

    /// Readings at 07:00 (`morning`) and 19:00 (`evening`) on each of the days `first` to `last` from today.
    void measure(int first, int last, std::pair<int, int> morning, std::pair<int, int> evening) {
        auto c = testing_db::open_seeded_store();
        // Both ends count: -47 to -41 is 7 days and 14 readings. The pulse is fixed at 70, so its
        // average is 70 for whichever of them are used.
        for (int day = first; day <= last; ++day) {
            testing_db::add_reading(c, ann_, monitor_, from_today(day) + "T07:00:00", morning.first, morning.second,
                                    70);
            testing_db::add_reading(c, ann_, monitor_, from_today(day) + "T19:00:00", evening.first, evening.second,
                                    70);
        }
    }

    testing_db::TempHome home_;
    lib::Dispatcher dispatcher_{{}, 2};
    std::int64_t ann_ = 0;
    std::int64_t monitor_ = 0;
};

// The steps run on a single store, so each expected list builds on the step before and their order
// matters. Names are compared without regard to case: "ramipril" from 2024-02-01 collides with
// Ramipril. That refused call uses up no id, as the next period gets 3. Periods may touch but not
// overlap: with one ending on 2024-06-30, a start on 2024-07-01 passes and one on 2024-06-15 does
// not.
TEST_F(MedicationCommands, PeriodsAreStartedChangedStoppedEditedAndDeleted) {
    // The blanks around name and note are there to be cut off: the lists show "Ramipril" and "with
    // food".
    auto first = new_period(" Ramipril ", "5 mg", "2024-01-05");
    first["note"] = " with food ";
    const struct {
        const char* command;
        json args;
        std::string answer;
        std::vector<std::string> periods;
    } steps[] = {
        {"add_medication", first, "1", {"1 Ramipril 5 mg morning 2024-01-05.. with food"}},
        // The dose changes on 1 March of a leap year: the first period ends on 29 February.
        {"change_medication_dose",
         {{"medicationId", 1}, {"dose", "10 mg"}, {"changedOn", "2024-03-01"}},
         "2",
         {"2 Ramipril 10 mg morning 2024-03-01.. with food",
          "1 Ramipril 5 mg morning 2024-01-05..2024-02-29 with food"}},
        {"add_medication",
         new_period("ramipril", "1 mg", "2024-02-01", "both"),
         "Dates overlap another period of Ramipril (from 2024-03-01, still taken).",
         {"2 Ramipril 10 mg morning 2024-03-01.. with food",
          "1 Ramipril 5 mg morning 2024-01-05..2024-02-29 with food"}},
        {"stop_medication",
         {{"medicationId", 2}, {"stoppedOn", "2024-06-30"}},
         R"({"success":true,"message":"Medication stopped."})",
         {"2 Ramipril 10 mg morning 2024-03-01..2024-06-30 with food",
          "1 Ramipril 5 mg morning 2024-01-05..2024-02-29 with food"}},
        {"add_medication",
         new_period("RAMIPRIL", "2.5 mg", "2024-07-01", "evening"),
         "3",
         {"3 RAMIPRIL 2.5 mg evening 2024-07-01.. -", "2 Ramipril 10 mg morning 2024-03-01..2024-06-30 with food",
          "1 Ramipril 5 mg morning 2024-01-05..2024-02-29 with food"}},
        {"update_medication",
         {{"medicationId", 3},
          {"name", "Ramipril"},
          {"dose", "2.5 mg"},
          {"schedule", "evening"},
          {"startedOn", "2024-06-15"}},
         "Dates overlap another period of Ramipril (2024-03-01 to 2024-06-30).",
         {"3 RAMIPRIL 2.5 mg evening 2024-07-01.. -", "2 Ramipril 10 mg morning 2024-03-01..2024-06-30 with food",
          "1 Ramipril 5 mg morning 2024-01-05..2024-02-29 with food"}},
        {"update_medication",
         {{"medicationId", 3},
          {"name", "Ramipril"},
          {"dose", "2.5 mg"},
          {"schedule", "Before bed"},
          {"startedOn", "2024-07-01"},
          {"stoppedOn", "2024-09-30"},
          {"note", nullptr}},
         R"({"success":true,"message":"Medication updated."})",
         {"3 Ramipril 2.5 mg Before bed 2024-07-01..2024-09-30 -",
          "2 Ramipril 10 mg morning 2024-03-01..2024-06-30 with food",
          "1 Ramipril 5 mg morning 2024-01-05..2024-02-29 with food"}},
        {"delete_medication",
         {{"medicationId", 1}},
         R"({"success":true,"message":"Medication deleted."})",
         {"3 Ramipril 2.5 mg Before bed 2024-07-01..2024-09-30 -",
          "2 Ramipril 10 mg morning 2024-03-01..2024-06-30 with food"}},
        {"delete_medication",
         {{"medicationId", 1}},
         "Medication id 1 not found.",
         {"3 Ramipril 2.5 mg Before bed 2024-07-01..2024-09-30 -",
          "2 Ramipril 10 mg morning 2024-03-01..2024-06-30 with food"}},
    };
    // The list is read after refused steps as well, which shows that an error left the periods as
    // they were.
    for (const auto& step : steps) {
        EXPECT_EQ(answer(step.command, step.args), step.answer) << step.command << " " << step.args;
        EXPECT_EQ(periods(), step.periods) << step.command << " " << step.args;
    }
    // With the first period gone, the 10 mg began the treatment; the 2.5 mg the next day is a change.
    EXPECT_EQ(changes("2024-01-01"),
              (std::vector<std::string>{"2024-09-30 stop Ramipril 2.5 mg", "2024-07-01 change Ramipril 2.5 mg",
                                        "2024-03-01 start Ramipril 10 mg"}));
    // Index 1 is period 2, since period 3 started later and comes first. Comparing the dumped text
    // also fixes the order of the keys.
    EXPECT_EQ(call("list_medications", {{"personId", ann_}})[1].dump(),
              R"({"medication_id":2,"name":"Ramipril","dose":"10 mg","schedule":"morning","started_on":"2024-03-01",)"
              R"("stopped_on":"2024-06-30","note":"with food"})");
}

TEST_F(MedicationCommands, EachBrokenRuleIsNamedAndNothingIsStored) {
    ASSERT_EQ(answer("add_medication", new_period("Ramipril", "5 mg", "2024-01-05")), "1");
    ASSERT_EQ(answer("add_medication", new_period("Aspirin", "100 mg", "2024-01-05")), "2");
    // Position 2 means that the text begins with the "success" key, right after the brace and the
    // quote, which the text of a refusal does not.
    ASSERT_EQ(answer("stop_medication", {{"medicationId", 2}, {"stoppedOn", "2024-02-01"}}).find("success"), 2u);
    const auto before = periods();

    const std::string long_text(101, 'x');
    // Breaks five rules at once: a blank name, 101 and 501 characters where 100 and 500 are
    // allowed, an empty schedule, and 30 February, which has the right form but is no date. All
    // five messages are expected, one to a line, so the check must not stop at the first.
    auto every_rule = new_period(" ", long_text, "2024-02-30", "");
    every_rule["note"] = std::string(501, 'n');
    // Adding the id turns the arguments of an add into those of an update. The stop lies one day
    // before the start on 2024-01-05; the copy below differs only in its stop date, tomorrow.
    auto stopped_before_start = new_period("Ramipril", "5 mg", "2024-01-05");
    stopped_before_start["medicationId"] = 1;
    stopped_before_start["stoppedOn"] = "2024-01-04";
    auto stopped_tomorrow = stopped_before_start;
    stopped_tomorrow["stoppedOn"] = from_today(1);
    // Aspirin runs from 2024-01-05 to 2024-02-01, so a period from 2024-01-20 overlaps it and a
    // dose change on 2024-02-02 comes one day too late. A change ends the old dose on the day
    // before, so changing Ramipril on its first day, 2024-01-05, would end it on 2024-01-04,
    // before it began.
    const std::pair<std::pair<const char*, json>, std::string> cases[] = {
        {{"add_medication", every_rule},
         "Name cannot be empty.\nDose must be 100 characters or less.\nWhen taken cannot be empty.\n"
         "Started on must use YYYY-MM-DD.\nNote must be 500 characters or less."},
        {{"add_medication", new_period("Bisoprolol", "2.5 mg", from_today(1))}, "Started on cannot be in the future."},
        {{"add_medication", new_period("Bisoprolol", "", "2024-01-05")}, "Dose cannot be empty."},
        {{"add_medication", new_period("ASPIRIN", "75 mg", "2024-01-20")},
         "Dates overlap another period of Aspirin (2024-01-05 to 2024-02-01)."},
        {{"update_medication", stopped_before_start}, "Stopped on cannot be before started on."},
        {{"update_medication", stopped_tomorrow}, "Stopped on cannot be in the future."},
        {{"change_medication_dose", {{"medicationId", 1}, {"dose", " "}, {"changedOn", from_today(1)}}},
         "Dose cannot be empty.\nChanged on cannot be in the future."},
        {{"change_medication_dose", {{"medicationId", 1}, {"dose", "10 mg"}, {"changedOn", "2024-01-05"}}},
         "Changed on must be after 2024-01-05, when this dose was started."},
        {{"change_medication_dose", {{"medicationId", 2}, {"dose", "75 mg"}, {"changedOn", "2024-02-02"}}},
         "Changed on cannot be after 2024-02-01, when this dose was stopped."},
        {{"change_medication_dose", {{"medicationId", 99}, {"dose", "10 mg"}, {"changedOn", "2024-03-01"}}},
         "Medication id 99 not found."},
        {{"stop_medication", {{"medicationId", 1}, {"stoppedOn", "2024-01-04"}}},
         "Stopped on cannot be before 2024-01-05, when it was started."},
        {{"stop_medication", {{"medicationId", 1}, {"stoppedOn", from_today(1)}}},
         "Stopped on cannot be in the future."},
        {{"stop_medication", {{"medicationId", 1}, {"stoppedOn", "5 March"}}}, "Stopped on must use YYYY-MM-DD."},
        {{"stop_medication", {{"medicationId", 2}, {"stoppedOn", "2024-03-01"}}},
         "Aspirin was already stopped on 2024-02-01."},
    };
    for (const auto& [call_of, expected] : cases)
        EXPECT_EQ(answer(call_of.first, call_of.second), expected) << call_of.first << " " << call_of.second;
    // One comparison after all the refusals: none of them may have added, changed or removed a
    // period.
    EXPECT_EQ(periods(), before);

    // The edges are allowed: 100 characters, and a stop today.
    EXPECT_EQ(answer("add_medication", new_period("Bisoprolol", std::string(100, 'x'), "2024-01-05")), "3");
    EXPECT_EQ(answer("stop_medication", {{"medicationId", 1}, {"stoppedOn", from_today(0)}}),
              R"({"success":true,"message":"Medication stopped."})");

    // Ann's id was accepted a few lines above. Once she is archived, an add with valid values
    // fails because of her profile alone.
    ASSERT_TRUE(dispatcher_.call("archive_profile", {{"personId", ann_}}));
    EXPECT_EQ(answer("add_medication", new_period("Losartan", "50 mg", "2024-01-05")),
              fmt::format("Active profile id {} not found.", ann_));
}

TEST_F(MedicationCommands, EachChangeShowsTheHomeWeekBeforeItAndTheLatestCompleteWeekFrom14DaysAfter) {
    // Ramipril starts 40 days ago and changes dose 7 days ago; Amlodipine started on the first day
    // measured; Aspirin was taken more than a year ago.
    const int start = -40, change = -7, first_measured = -47;
    ASSERT_EQ(answer("add_medication", new_period("Amlodipine", "5 mg", from_today(first_measured))), "1");
    ASSERT_EQ(answer("add_medication", new_period("Ramipril", "5 mg", from_today(start))), "2");
    // The change closes period 2 on day -8 and opens period 3 on day -7, so the next period added
    // gets id 4.
    ASSERT_EQ(
        answer("change_medication_dose", {{"medicationId", 2}, {"dose", "10 mg"}, {"changedOn", from_today(change)}}),
        "3");
    // Its start and stop are the two entries that join the list when "since" reaches back to day
    // -400: three become five. The start falls on that very day, so the bound itself is included.
    ASSERT_EQ(answer("add_medication", new_period("Aspirin", "100 mg", from_today(-400))), "4");
    ASSERT_EQ(answer("stop_medication", {{"medicationId", 4}, {"stoppedOn", from_today(-380)}}).find("success"), 2u);

    // The week before the start: days -47 to -41, the first left out; 6 mornings at 150/94 and 6
    // evenings at 146/90 remain: 148/92 from 12 readings. Days 24 to 30 after the start (-16 to
    // -10): 6 mornings at 138/86 and 6 evenings at 134/82 remain: 136/84 from 12 readings.
    measure(first_measured, start - 1, {150, 94}, {146, 90});
    // 24 to 30 days after a start on day -40 are days -16 to -10. Nothing is measured later, so
    // day -10 is the last day with readings.
    measure(start + 24, start + 30, {138, 86}, {134, 82});

    // Without "since" the default span applies, which holds three entries: two starts and one dose
    // change. The size is asserted first because the elements are then read by index.
    auto compared = call("get_medication_changes", {{"personId", ann_}});
    ASSERT_EQ(compared.size(), 3u) << compared.dump();
    // The expected weeks come from the home summary command, asked for a week that ends on the
    // given day. A week shown beside a change must equal that summary in every field.
    const auto summary_ending = [&](int day) {
        return call("get_home_bp_summary", {{"personId", ann_}, {"endDate", from_today(day)}});
    };

    // Newest first: the dose change came too recently for an "after" week. Its "before" week (days
    // -14 to -8) holds readings on days -14 to -10 only: after the first day, 8 readings.
    const auto& dose = compared[0];
    EXPECT_EQ(dose["date"], from_today(change));
    EXPECT_EQ(dose["kind"], "change");
    EXPECT_EQ(dose["dose"], "10 mg");
    // The week ends on day -8, the day before the change, so no reading taken on the new dose can
    // count in it.
    EXPECT_EQ(dose["before"], summary_ending(change - 1));
    EXPECT_EQ(dose["before"]["readings_used"], 8);
    EXPECT_EQ(dose["before"]["status"], "insufficient");
    EXPECT_EQ(dose["after"], nullptr);

    // The start: the "after" week is the latest complete one with readings before the dose change.
    const auto& started = compared[1];
    EXPECT_EQ(started["date"], from_today(start));
    EXPECT_EQ(started["kind"], "start");
    EXPECT_EQ(started["name"], "Ramipril");
    EXPECT_EQ(started["dose"], "5 mg");
    EXPECT_EQ(started["before"], summary_ending(start - 1));
    EXPECT_EQ(started["before"]["average"].dump(),
              R"({"systolic":148.0,"diastolic":92.0,"pulse":70.0,"pulse_count":12})");
    EXPECT_EQ(started["before"]["readings_used"], 12);
    // The week ends on day -10. Weeks ending on day -9 or -8 would also lie before the dose change
    // on day -7, but they run past the last measured day.
    EXPECT_EQ(started["after"], summary_ending(start + 30));
    EXPECT_EQ(started["after"]["period_start"], from_today(start + 24));
    EXPECT_EQ(started["after"]["average"].dump(),
              R"({"systolic":136.0,"diastolic":84.0,"pulse":70.0,"pulse_count":12})");
    EXPECT_EQ(started["after"]["readings_used"], 12);

    // At the edge of the history: nothing was measured before the first day, and Ramipril started
    // before 14 days had passed.
    const auto& edge = compared[2];
    EXPECT_EQ(edge["name"], "Amlodipine");
    // A week without readings is still an object with the status "insufficient", not null. With no
    // measured day there is no first day to leave out, so excluded_day is null.
    EXPECT_EQ(edge["before"]["readings_used"], 0);
    EXPECT_EQ(edge["before"]["excluded_day"], nullptr);
    EXPECT_EQ(edge["before"]["status"], "insufficient");
    // Day -40 is only 7 days after day -47: the start of another medication closes the span for an
    // "after" week, just as a change of dose does.
    EXPECT_EQ(edge["after"], nullptr);

    // Aspirin lies outside the last 12 months unless asked for.
    EXPECT_EQ(changes(from_today(-400)).size(), 5u);
    EXPECT_EQ(answer("get_medication_changes", {{"personId", ann_}, {"since", "last year"}}),
              "Since must be a real date in the form YYYY-MM-DD.");
}

TEST_F(MedicationCommands, DeletingAProfileWithoutReadingsDeletesItsMedications) {
    // `c` stays open while the commands work on the store. It holds no transaction of its own, so
    // the count at the end sees what they committed.
    auto c = testing_db::open_seeded_store();
    const auto bo = testing_db::add_person(c, "Bo");
    auto period = new_period("Ramipril", "5 mg", "2024-01-05");
    // new_period() fills in Ann's id. The period has to be Bo's, since his is the profile without
    // readings that gets deleted.
    period["personId"] = bo;
    ASSERT_EQ(answer("add_medication", period), "1");
    EXPECT_EQ(answer("delete_profile", {{"personId", bo}}), R"({"success":true,"message":"Profile deleted."})");
    EXPECT_EQ(testing_db::query_integer(c, "SELECT COUNT(*) FROM medications"), 0);
}

}  // namespace
