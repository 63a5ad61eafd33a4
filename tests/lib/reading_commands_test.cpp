// Readings entered by hand, notes and the CSV export and import, through the command table
// against a real store.

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "db/temp_home.h"
#include "lib/dispatcher.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Each test starts with one person, one monitor and one monitor reading, put in directly through
// the database helpers, and then works through the dispatcher. Tests that expect one stored
// reading are counting this seeded one.
class ReadingCommands : public testing::Test {
protected:
    // The database has to exist before the store is opened for seeding, so a failure here stops
    // the test at once. The reading's time, 07:30:15 on 2025-03-01, is what later tests collide
    // with to provoke the duplicate rules.
    void SetUp() override {
        ASSERT_TRUE(dispatcher_.call("ensure_app_db", json::object()));
        auto c = testing_db::open_seeded_store();
        ann_ = testing_db::add_person(c, "Ann");
        monitor_ = testing_db::add_device(c, ann_, "BLEsmart_1", std::string("Hall"));
        monitor_reading_ = testing_db::add_reading(c, ann_, monitor_, "2025-03-01T07:30:15", 131, 84, 66);
    }

    // A failure is folded into an object with a single "error" member, so a test can look up
    // "message" or "success" without unwrapping first. A success is passed through as it is, be it
    // an object, an array, a string or a bare number.
    ordered_json call(const std::string& command, const json& args = json::object()) {
        auto result = dispatcher_.call(command, args);
        return result ? *result : ordered_json{{"error", result.error()}};
    }
    /// An import's answer without the new readings it lists.
    ordered_json counts(const std::string& command, const json& args) {
        ordered_json answer = call(command, args);
        // An error answer has no "readings" member, and erasing an absent key does nothing, so
        // errors come through unchanged.
        answer.erase("readings");
        return answer;
    }
    std::string error(const std::string& command, const json& args) {
        auto result = dispatcher_.call(command, args);
        // An unexpected success becomes text that matches no expected message, so the failed
        // comparison prints what the command returned.
        return result ? "succeeded: " + result->dump() : result.error();
    }

    // Holds just the measured values. A new reading still needs its person, which add_args puts
    // in, while an edit needs a "readingId" set by the test.
    static json entry(const std::string& taken_at, int systolic, int diastolic, int pulse) {
        return {{"takenAt", taken_at}, {"systolic", systolic}, {"diastolic", diastolic}, {"pulse", pulse}};
    }
    json add_args(json entry) {
        entry["personId"] = ann_;
        return entry;
    }
    /// The person's readings, newest first, as "time sys/dia pulse source note" (without the source
    /// when `with_source` is false).
    std::vector<std::string> shown(std::int64_t person_id, bool with_source = true) {
        std::vector<std::string> rows;
        // The ten-year window is wide enough for the dates these tests store. Numbers are printed
        // with dump() because a pulse can be null, which get<int>() would throw on. If the command
        // fails, the loop meets the error string and indexing it throws, so a failure can't pass
        // for an empty list.
        for (const auto& r : call("get_person_readings", {{"personId", person_id}, {"days", 3650}, {"limit", -1}}))
            rows.push_back(fmt::format("{} {}/{} {}{} {}", r["taken_at"].get<std::string>(), r["systolic"].dump(),
                                       r["diastolic"].dump(), r["pulse"].dump(),
                                       with_source ? " " + r["source"].get<std::string>() : "",
                                       r["note"].is_null() ? "-" : r["note"].get<std::string>()));
        return rows;
    }

    // Must stay above the dispatcher: members are built in this order and destroyed in reverse, so
    // the home is there for the dispatcher's whole life.
    testing_db::TempHome home_;
    lib::Dispatcher dispatcher_{{}, 1};
    std::int64_t ann_ = 0;
    std::int64_t monitor_ = 0;
    std::int64_t monitor_reading_ = 0;
};

TEST_F(ReadingCommands, AReadingEnteredByHandIsAnOrdinaryReadingOfThePerson) {
    auto args = add_args(entry("2025-03-02T08:00:00", 142, 91, 70));
    // The blanks around the text are deliberate, since the stored note is expected without them.
    args["note"] = "  after coffee ";
    // The answer is the bare id of the new reading, not an object with a message.
    const auto id = call("add_reading", args);
    ASSERT_TRUE(id.is_number_integer()) << id.dump();

    const auto readings = call("get_person_readings", {{"personId", ann_}, {"days", 7}, {"limit", 200}});
    // Comparing the dumped text checks the order of the members as well as their values. The
    // doubled braces are fmt's escape for literal ones.
    EXPECT_EQ(readings[0].dump(),
              fmt::format(R"({{"taken_at":"2025-03-02T08:00:00","systolic":142,"diastolic":91,"pulse":70,)"
                          R"("device_identifier":"Entered by hand","reading_id":{},"source":"manual",)"
                          R"("note":"after coffee"}})",
                          id.get<std::int64_t>()));
    EXPECT_EQ(readings[1]["source"], "monitor");
    EXPECT_EQ(readings[1]["device_identifier"], "Hall");
    EXPECT_EQ(readings[1]["note"], nullptr);

    const auto card = call("get_home_cards")[0];
    EXPECT_EQ(card["latest"]["device_identifier"], "Entered by hand");
    EXPECT_EQ(card["latest"]["source"], "manual") << "the card names no monitor for it";
    // The two readings are a day apart, so both fall in the seven days that end with the latest
    // one.
    EXPECT_EQ(card["avg7"]["count"], 2);
}

TEST_F(ReadingCommands, EachBrokenRuleIsNamedAndNothingIsStored) {
    // The range cases sit one step outside a limit, and the other values are picked so that no
    // second rule breaks. For example, 161 is paired with a systolic of 200 to keep systolic the
    // higher. Equal values, 80/80, are refused too. In the 30/20/10 case three rules fail
    // together, and their messages come back in field order, joined by line breaks.
    const std::pair<json, std::string> cases[] = {
        {entry("2025-03-02T08:00:00", 59, 40, 60), "Systolic must be between 60 and 260 mmHg."},
        {entry("2025-03-02T08:00:00", 261, 80, 60), "Systolic must be between 60 and 260 mmHg."},
        {entry("2025-03-02T08:00:00", 120, 29, 60), "Diastolic must be between 30 and 160 mmHg."},
        {entry("2025-03-02T08:00:00", 200, 161, 60), "Diastolic must be between 30 and 160 mmHg."},
        {entry("2025-03-02T08:00:00", 120, 80, 29), "Pulse must be between 30 and 220 bpm."},
        {entry("2025-03-02T08:00:00", 120, 80, 221), "Pulse must be between 30 and 220 bpm."},
        {entry("2025-03-02T08:00:00", 80, 80, 60), "Systolic must be higher than diastolic."},
        {entry("2999-01-01T08:00:00", 120, 80, 60), "Date and time cannot be in the future."},
        {entry("2025-02-30T08:00:00", 120, 80, 60), "Date and time must use YYYY-MM-DD HH:MM."},
        {entry("2025-03-02T08:00:00", 30, 20, 10),
         "Systolic must be between 60 and 260 mmHg.\nDiastolic must be between 30 and 160 mmHg.\n"
         "Pulse must be between 30 and 220 bpm."},
        // One person, one reading a moment.
        {entry("2025-03-01T07:30:15", 120, 80, 60), "Date and time matches a reading already stored."},
    };
    for (const auto& [args, expected] : cases) EXPECT_EQ(error("add_reading", add_args(args)), expected) << args;
    // What remains is the monitor reading from SetUp.
    EXPECT_EQ(shown(ann_).size(), 1u);

    // The entry sent next is valid in itself, so the refusal can come only from the person being
    // archived.
    ASSERT_TRUE(call("archive_profile", {{"personId", ann_}}).contains("success"));
    EXPECT_EQ(error("add_reading", add_args(entry("2025-03-02T08:00:00", 120, 80, 60))),
              fmt::format("Active profile id {} not found.", ann_));
}

TEST_F(ReadingCommands, ReadingsEnteredByHandAreEditedAndDeletedThoseOfAMonitorNever) {
    // Both times in this test leave out the seconds, and the second has a space in place of the
    // "T". They are stored in the one full form, so 08:05 reads back as 08:05:00.
    const auto id = call("add_reading", add_args(entry("2025-03-02T08:00", 142, 91, 70))).get<std::int64_t>();
    auto change = entry("2025-03-02 08:05", 138, 88, 69);
    change["readingId"] = id;
    change["note"] = "second try";
    EXPECT_EQ(call("update_reading", change)["message"], "Reading updated.");
    EXPECT_EQ(shown(ann_), (std::vector<std::string>{"2025-03-02T08:05:00 138/88 69 manual second try",
                                                     "2025-03-01T07:30:15 131/84 66 monitor -"}));

    // The other values are still those of the edit that just succeeded, so the systolic of 300 is
    // the one thing wrong.
    change["systolic"] = 300;
    EXPECT_EQ(error("update_reading", change), "Systolic must be between 60 and 260 mmHg.");
    // Moves the manual reading onto the moment of the monitor's. The rule of one reading per
    // moment holds for edits as well as for new entries.
    change = entry("2025-03-01T07:30:15", 138, 88, 69);
    change["readingId"] = id;
    EXPECT_EQ(error("update_reading", change), "Date and time matches a reading already stored.");

    // The values and the time are acceptable for this reading, as the time is its own, so the
    // refusal rests on its source.
    change["readingId"] = monitor_reading_;
    change["takenAt"] = "2025-03-01T07:30:15";
    EXPECT_EQ(error("update_reading", change), "Readings from a monitor cannot be edited; add a note instead.");
    EXPECT_EQ(error("delete_reading", {{"readingId", monitor_reading_}}), "Readings from a monitor cannot be deleted.");
    // The refused edits and deletion left both readings as they were, including the note of the
    // manual one.
    EXPECT_EQ(shown(ann_), (std::vector<std::string>{"2025-03-02T08:05:00 138/88 69 manual second try",
                                                     "2025-03-01T07:30:15 131/84 66 monitor -"}));

    EXPECT_EQ(call("delete_reading", {{"readingId", id}})["message"], "Reading deleted.");
    EXPECT_EQ(error("delete_reading", {{"readingId", id}}), fmt::format("Reading id {} not found.", id));
    // The edit of a deleted id must fail rather than bring the reading back.
    change["readingId"] = id;
    EXPECT_EQ(error("update_reading", change), fmt::format("Reading id {} not found.", id));
    EXPECT_EQ(shown(ann_), (std::vector<std::string>{"2025-03-01T07:30:15 131/84 66 monitor -"}));
}

TEST_F(ReadingCommands, AnyReadingCarriesOneNoteOfAtMost500Characters) {
    // Exactly 500 characters are accepted and 501 refused, so the limit is inclusive.
    const std::string longest(500, 'n');
    EXPECT_EQ(call("set_reading_note", {{"readingId", monitor_reading_}, {"note", longest}})["message"], "Note saved.");
    EXPECT_EQ(error("set_reading_note", {{"readingId", monitor_reading_}, {"note", longest + "n"}}),
              "Note must be 500 characters or less.");
    // The refused longer note did not replace or clear the one already saved.
    EXPECT_EQ(shown(ann_), std::vector<std::string>{"2025-03-01T07:30:15 131/84 66 monitor " + longest});

    // A note of nothing but white space counts as empty, which removes the stored note and is
    // answered with a different message.
    EXPECT_EQ(call("set_reading_note", {{"readingId", monitor_reading_}, {"note", " \n "}})["message"],
              "Note removed.");
    EXPECT_EQ(shown(ann_), std::vector<std::string>{"2025-03-01T07:30:15 131/84 66 monitor -"});
    EXPECT_EQ(error("set_reading_note", {{"readingId", 999}, {"note", "x"}}), "Reading id 999 not found.");
}

TEST_F(ReadingCommands, TheExportImportsIntoAnotherStoreWithTheSameValues) {
    // The notes contain a comma, quotes and a line break, the characters that force a CSV field
    // into quotes.
    for (const auto& [time, note] : std::vector<std::pair<std::string, std::string>>{
             {"2025-03-02T08:00:00", "after coffee, \"strong\""}, {"2025-03-03T21:10:00", "two\nlines"}}) {
        auto args = add_args(entry(time, 128, 79, 61));
        args["note"] = note;
        ASSERT_TRUE(call("add_reading", args).is_number_integer());
    }
    ASSERT_TRUE(call("set_reading_note", {{"readingId", monitor_reading_}, {"note", "left arm"}}).contains("success"));
    // A monitor's reading without a pulse: an empty field, read back as none.
    auto c = testing_db::open_seeded_store();
    // The pulse of 0 passed here is exported as an empty field, not as "0".
    testing_db::add_reading(c, ann_, monitor_, "2025-03-01T19:00:00", 125, 80, 0);
    const auto csv = call("export_readings_csv", {{"personId", ann_}, {"days", 30}});
    // Rows run from oldest to newest, the reverse of the person view. Rows end in CRLF, while the
    // line break inside the quoted note stays a bare LF.
    EXPECT_EQ(csv.get<std::string>(),
              "taken_at,systolic,diastolic,pulse,device,source,note\r\n"
              "2025-03-01T07:30:15,131,84,66,Hall,monitor,left arm\r\n"
              "2025-03-01T19:00:00,125,80,,Hall,monitor,\r\n"
              "2025-03-02T08:00:00,128,79,61,Entered by hand,manual,\"after coffee, \"\"strong\"\"\"\r\n"
              "2025-03-03T21:10:00,128,79,61,Entered by hand,manual,\"two\nlines\"\r\n");
    // The period counts back from the latest reading, as the person view's does.
    EXPECT_EQ(call("export_readings_csv", {{"personId", ann_}, {"days", 1}}).get<std::string>().find("07:30:15"),
              std::string::npos);
    // The source is left out because importing changes it: rows that came from the monitor are
    // stored as manual.
    const auto before = shown(ann_, false);

    // From here on the same dispatcher works on a second, empty store, where the new Ann gets id
    // 1. The readings of the first store are out of reach, so what is found later must come from
    // the CSV text.
    testing_db::TempHome other;
    ASSERT_TRUE(call("create_profile", {{"name", "Ann"}}).contains("success"));
    const json import{{"personId", 1}, {"text", csv}, {"commit", false}};
    // The preview lists the readings it would add, as the file has them, before anything is stored.
    const auto preview = call("import_readings_csv", import);
    EXPECT_EQ(preview["readings"][2].dump(),
              R"({"line":4,"taken_at":"2025-03-02T08:00:00","systolic":128,"diastolic":79,"pulse":61,)"
              R"("note":"after coffee, \"strong\""})");
    EXPECT_EQ(preview["readings"].size(), 4u);
    EXPECT_TRUE(shown(1).empty());
    auto commit = import;
    commit["commit"] = true;
    // Same text and person as the preview; just the flag differs, and now the four rows are
    // stored.
    EXPECT_EQ(counts("import_readings_csv", commit).dump(), R"({"new":4,"duplicates":0,"rejected":[]})");

    EXPECT_EQ(shown(1, false), before);
    for (const auto& row : shown(1)) EXPECT_NE(row.find(" manual "), std::string::npos) << row;

    // Importing the same file again finds nothing new.
    EXPECT_EQ(call("import_readings_csv", commit).dump(), R"({"new":0,"duplicates":4,"rejected":[],"readings":[]})");
}

TEST_F(ReadingCommands, OneBadLineKeepsTheWholeFileOutAndIsNamed) {
    const std::string csv =
        "date,time,sys,dia,pulse\n"
        "2025-02-01,08:00,120,80,60\n"
        "2025-02-02,08:00,abc,80,60\n"
        "2025-02-03,08:00,120,80,\n"
        "2025-02-04,08:00,300,80,60\n"
        "\n"
        "2025-02-05,08:00,120,80,60\n"
        "2025-02-05,08:00,121,80,60\n"
        "2025-03-01,07:30:15,131,84,66\n"
        "2025-03-01,07:30:15,130,84,66\n";
    EXPECT_EQ(counts("import_readings_csv", {{"personId", ann_}, {"text", csv}, {"commit", false}}),
              ordered_json::parse(R"({"new":3,"duplicates":1,"rejected":[
                {"line":3,"reason":"Systolic 'abc' is not a whole number."},
                {"line":5,"reason":"Systolic must be between 60 and 260 mmHg."},
                {"line":8,"reason":"Date and time matches a different reading on line 7."},
                {"line":10,"reason":"Date and time matches a different reading already stored."}]})"));
    // A commit reports the first rejected line alone; the full list comes from the preview.
    EXPECT_EQ(error("import_readings_csv", {{"personId", ann_}, {"text", csv}, {"commit", true}}),
              "Nothing was imported. Line 3: Systolic 'abc' is not a whole number.");
    // Not even the three good rows were stored.
    EXPECT_EQ(shown(ann_).size(), 1u);

    // These texts fail as a whole, with an error in place of counts. "when" is not among the names
    // known for the time column, so it is reported missing along with the pulse.
    const std::pair<std::string, std::string> unreadable[] = {
        {"", "The CSV file is empty."},
        {"\n \n", "The CSV file is empty."},
        {"when,systolic,diastolic\n2025-02-01 08:00,120,80\n",
         "The CSV header must name the time, systolic, diastolic and pulse columns; missing: time, pulse."},
    };
    for (const auto& [text, expected] : unreadable)
        EXPECT_EQ(error("import_readings_csv", {{"personId", ann_}, {"text", text}, {"commit", false}}), expected);
}

TEST_F(ReadingCommands, ASpreadsheetsSemicolonFileIsReadByItsHeader) {
    // A byte-order mark, units in the header, any column order, extra columns, CRLF and a quoted note.
    const std::string csv =
        "\xEF\xBB\xBFPulse (bpm);Comment;DIA (mmHg);Date;SYS (mmHg);Time;Notes\r\n"
        "64;x;82;2025-02-10;128;07:45;\"cold; tired\"\r\n"
        "70;y;90;2025-02-11;141;21:05:30;\r\n";
    const json import{{"personId", ann_}, {"text", csv}, {"commit", true}};
    EXPECT_EQ(counts("import_readings_csv", import).dump(), R"({"new":2,"duplicates":0,"rejected":[]})");
    // Date and Time are joined into one moment, with seconds added where the file has none.
    // "Notes" supplies the note and "Comment" is ignored, so neither x nor y appears. The
    // semicolon inside quotes stays part of its note.
    EXPECT_EQ(shown(ann_), (std::vector<std::string>{"2025-03-01T07:30:15 131/84 66 monitor -",
                                                     "2025-02-11T21:05:30 141/90 70 manual -",
                                                     "2025-02-10T07:45:00 128/82 64 manual cold; tired"}));
}

}  // namespace
