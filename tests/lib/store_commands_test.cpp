/*
 * Runs profile, reading, card and summary commands through the dispatcher against a real database
 * and compares the JSON they answer with. Many checks compare the dumped text, so renaming,
 * reordering or retyping a member fails them even when the values are right. Tests that need
 * readings write them straight into the store first and then query it by command.
 */
#include <gtest/gtest.h>

#include "db/temp_home.h"
#include "lib/dispatcher.h"

namespace {

using nlohmann::json;

// The store starts without any person, so the first profile a test adds has id 1, which the tests
// rely on.
class StoreCommands : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(call("ensure_app_db")["message"], "Database ready."); }

    // The JSON text of a successful result, members in the order they were written.
    std::string text(const std::string& command, const json& args = json::object()) {
        // The result is dumped without passing through plain json, which would sort the members by
        // name and hide a change of order.
        auto result = dispatcher_.call(command, args);
        return result ? result->dump() : "error: " + result.error();
    }
    nlohmann::ordered_json call(const std::string& command, const json& args = json::object()) {
        auto result = dispatcher_.call(command, args);
        return result ? *result : nlohmann::ordered_json{{"error", result.error()}};
    }

    testing_db::TempHome home_;
    lib::Dispatcher dispatcher_{{}, 1};
};

TEST_F(StoreCommands, ProfileCommandsMapArgumentsAndAnswerWithTheirSentence) {
    // The steps build on each other: the first creates the profile that the next two change as id
    // 1.
    const std::pair<std::string, json> steps[] = {
        {"create_profile", {{"name", "Ann"}}},
        {"rename_profile", {{"personId", 1}, {"name", "Anna"}}},
        {"update_person_profile",
         {{"personId", 1},
          {"name", "Anna"},
          {"firstName", "A"},
          {"lastName", "B"},
          {"birthdate", "2000-01-02"},
          {"sex", "OTHER"},
          {"weightKg", 61.5},
          {"heightCm", 170},
          {"notes", "n"}}},
    };
    const char* messages[] = {"Profile created.", "Profile renamed.", "Profile updated."};
    for (std::size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(text(steps[i].first, steps[i].second),
                  std::string(R"({"success":true,"message":")") + messages[i] + R"("})");

    auto profile = call("get_person_profile", {{"personId", 1}});
    // The timestamps differ from run to run, so they are taken from the answer and put back into
    // the expected text.
    const auto created_at = profile["created_at"].get<std::string>();
    const auto updated_at = profile["updated_at"].get<std::string>();
    // Two values come back in another form than they were sent: "OTHER" in lower case, and the
    // height of 170 as 170.0.
    EXPECT_EQ(profile.dump(),
              R"({"person_id":1,"name":"Anna","first_name":"A","last_name":"B","birthdate":"2000-01-02",)"
              R"("sex":"other","weight_kg":61.5,"height_cm":170.0,"notes":"n","archived_at":null,"created_at":")" +
                  created_at + R"(","updated_at":")" + updated_at + R"("})");

    EXPECT_EQ(text("archive_profile", {{"personId", 1}}), R"({"success":true,"message":"Profile archived."})");
    // Archiving keeps the first profile's row, so Bo gets id 2. Deleting that id twice shows that
    // the second attempt is an error, not a silent success.
    EXPECT_EQ(text("create_profile", {{"name", "Bo"}}), R"({"success":true,"message":"Profile created."})");
    EXPECT_EQ(text("delete_profile", {{"personId", 2}}), R"({"success":true,"message":"Profile deleted."})");
    EXPECT_EQ(text("delete_profile", {{"personId", 2}}), "error: Profile id 2 not found.");
    // The reset says where it kept the data it removed, so the page can tell the user.
    const auto reset = nlohmann::json::parse(text("reset_local_data"));
    EXPECT_EQ(reset["message"], "Local data reset.");
    // Just the start of the copy's name is checked, not the whole value.
    EXPECT_NE(reset["safety_copy"].get<std::string>().find("moravelle-before-reset-"), std::string::npos);
    // After a reset the database is gone until it is set up again, so a query reports that instead
    // of an empty list.
    EXPECT_EQ(text("get_home_cards"), "error: DB_NOT_FOUND");
}

TEST_F(StoreCommands, ReadingsAndCardsTravelWithTheirMembersInOrder) {
    {
        // The block closes this connection before the commands read the store.
        auto c = testing_db::open_seeded_store();
        const auto person = testing_db::add_person(c, "Ann");
        const auto device = testing_db::add_device(c, person, "BLEsmart_1", std::string("Hall"));
        // The newer reading is added first and so gets id 1. With a limit of 1 it is also the one
        // returned, which shows that the order follows the time taken and not the order of
        // insertion.
        testing_db::add_reading(c, person, device, "2024-05-08T08:30:00", 120, 80, 60);
        testing_db::add_reading(c, person, device, "2024-05-07T08:30:00", 121, 81, 61);
    }
    EXPECT_EQ(text("get_person_readings", {{"personId", 1}, {"days", 7}, {"limit", 1}}),
              R"([{"taken_at":"2024-05-08T08:30:00","systolic":120,"diastolic":80,"pulse":60,)"
              R"("device_identifier":"Hall","reading_id":1,"source":"monitor","note":null}])");
    // The average covers both readings, (120 + 121) / 2 = 120.5, while "latest" holds the newer
    // alone. The sync members are null as no sync has run.
    EXPECT_EQ(text("get_home_cards"),
              R"([{"person_id":1,"person_name":"Ann","latest":{"taken_at":"2024-05-08T08:30:00","systolic":120,)"
              R"("diastolic":80,"pulse":60,"device_identifier":"Hall","source":"monitor"},)"
              R"("avg7":{"systolic":120.5,"diastolic":80.5,"pulse":60.5,"count":2,"pulse_count":2},)"
              R"("last_sync_attempt_at":null,"last_sync_success_at":null,"last_error_code":null}])");
}

TEST_F(StoreCommands, HomeBpSummaryTravelsWithItsMembersInOrder) {
    {
        auto c = testing_db::open_seeded_store();
        const auto person = testing_db::add_person(c, "Ann");
        const auto device = testing_db::add_device(c, person, "BLEsmart_1");
        // This high reading is on the first day with data, which the summary leaves out. If it
        // were counted, the averages below would rise.
        testing_db::add_reading(c, person, device, "2024-05-07T07:00:00", 150, 95, 70);
        testing_db::add_reading(c, person, device, "2024-05-08T07:00:00", 120, 80, 60);
        testing_db::add_reading(c, person, device, "2024-05-08T19:00:00", 121, 81, 61);
    }
    // The list covers the whole seven-day period, empty days included, and still counts the
    // reading of the excluded day.
    const std::string days = R"({"date":"2024-05-02","readings":0,"morning":0,"evening":0},)"
                             R"({"date":"2024-05-03","readings":0,"morning":0,"evening":0},)"
                             R"({"date":"2024-05-04","readings":0,"morning":0,"evening":0},)"
                             R"({"date":"2024-05-05","readings":0,"morning":0,"evening":0},)"
                             R"({"date":"2024-05-06","readings":0,"morning":0,"evening":0},)"
                             R"({"date":"2024-05-07","readings":1,"morning":1,"evening":0},)"
                             R"({"date":"2024-05-08","readings":2,"morning":1,"evening":1})";
    // With no end date the period ends on the day of the latest reading, 2024-05-08. Leaving out
    // 05-07 keeps two readings on one day, averaging 120.5/80.5. That is short of the 12 readings
    // and 3 days required, so the status is "insufficient" although the averages are given.
    EXPECT_EQ(
        text("get_home_bp_summary", {{"personId", 1}}),
        R"({"period_start":"2024-05-02","period_end":"2024-05-08","excluded_day":"2024-05-07",)"
        R"("readings_used":2,"days_used":1,"outside_sessions":0,"average":{"systolic":120.5,"diastolic":80.5,"pulse":60.5,"pulse_count":2},)"
        R"("morning":{"count":1,"systolic":120.0,"diastolic":80.0,"pulse":60.0,"pulse_count":1},)"
        R"("evening":{"count":1,"systolic":121.0,"diastolic":81.0,"pulse":61.0,"pulse_count":1},)"
        R"("status":"insufficient","threshold":{"systolic":135,"diastolic":85},"min_readings":12,"min_days":3,"days":[)" +
            days + "]}");
    // A null end date is treated like a missing one.
    EXPECT_EQ(call("get_home_bp_summary", {{"personId", 1}, {"endDate", nullptr}})["period_end"], "2024-05-08");
    EXPECT_EQ(call("get_home_bp_summary", {{"personId", 1}, {"endDate", "2024-05-07"}})["excluded_day"], "2024-05-07");
    EXPECT_EQ(text("get_home_bp_summary", {{"personId", 1}, {"endDate", "May 8"}}),
              "error: End date must be a real date in the form YYYY-MM-DD.");
}

}  // namespace
