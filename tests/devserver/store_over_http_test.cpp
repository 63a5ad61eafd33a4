/*
 * Runs the store's commands through the dev server against a database in a temporary home. The
 * test starts without a database, creates it, adds a profile and reads the dashboard, so its steps
 * depend on their order. Answers arrive wrapped as ok with a value, or as not ok with an error
 * text.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "db/temp_home.h"
#include "running_server.h"

namespace {

class StoreOverHttp : public testing::Test {
protected:
    nlohmann::json invoke(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
        return server_.invoke(command, args);
    }

    // Comes first so the temporary home is in place before the dispatcher and server start, and
    // outlives both.
    testing_db::TempHome home_;
    lib::Dispatcher dispatcher_{{}};
    devserver_testing::RunningServer server_{dispatcher_};
};

TEST_F(StoreOverHttp, DashboardBeforeAndAfterTheDatabaseExists) {
    EXPECT_EQ(invoke("get_home_cards"), (nlohmann::json{{"ok", false}, {"error", "DB_NOT_FOUND"}}));
    EXPECT_FALSE(std::filesystem::exists(home_.database()));

    EXPECT_EQ(invoke("ensure_app_db"),
              nlohmann::json::parse(R"({"ok":true,"value":{"success":true,"message":"Database ready."}})"));
    // The spaces around the name are trimmed before it is stored, which is why plain "Ann" is a
    // duplicate below.
    EXPECT_EQ(invoke("create_profile", {{"name", "  Ann "}}),
              nlohmann::json::parse(R"({"ok":true,"value":{"success":true,"message":"Profile created."}})"));
    EXPECT_EQ(invoke("create_profile", {{"name", "Ann"}}),
              nlohmann::json::parse(R"({"ok":false,"error":"A profile named 'Ann' already exists."})"));

    // Compare the raw text too: the card's members travel in their fixed order.
    EXPECT_EQ(nlohmann::ordered_json::parse(server_.invoke_text("get_home_cards"))["value"].dump(),
              R"([{"person_id":1,"person_name":"Ann","latest":null,"avg7":null,"last_sync_attempt_at":null,)"
              R"("last_sync_success_at":null,"last_error_code":null}])");
}

}  // namespace
