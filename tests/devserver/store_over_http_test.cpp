#include <gtest/gtest.h>

#include <thread>

#include "db/temp_home.h"
#include "devserver/dev_server.h"

namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

class StoreOverHttp : public testing::Test {
protected:
    void SetUp() override {
        port_ = server_.bind(0);
        ASSERT_GT(port_, 0);
        thread_ = std::jthread([this] { server_.listen(); });
    }
    void TearDown() override { server_.stop(); }

    nlohmann::json invoke(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
        httplib::Client client("127.0.0.1", port_);
        httplib::Headers auth{{"Authorization", std::string("Bearer ") + kToken}};
        const nlohmann::json body{{"cmd", command}, {"args", args}};
        auto response = client.Post("/invoke", auth, body.dump(), "application/json");
        if (!response) return {{"transport", "failed"}};
        return nlohmann::json::parse(response->body);
    }

    testing_db::TempHome home_;
    lib::Dispatcher dispatcher_{{}};
    devserver::DevServer server_{dispatcher_, kToken};
    int port_ = 0;
    std::jthread thread_;
};

TEST_F(StoreOverHttp, DashboardBeforeAndAfterTheDatabaseExists) {
    EXPECT_EQ(invoke("get_home_cards"), (nlohmann::json{{"ok", false}, {"error", "DB_NOT_FOUND"}}));
    EXPECT_FALSE(std::filesystem::exists(home_.database()));

    EXPECT_EQ(invoke("ensure_app_db"),
              nlohmann::json::parse(R"({"ok":true,"value":{"success":true,"message":"Database ready."}})"));
    EXPECT_EQ(invoke("create_profile", {{"name", "  Ann "}}),
              nlohmann::json::parse(R"({"ok":true,"value":{"success":true,"message":"Profile created."}})"));
    EXPECT_EQ(invoke("create_profile", {{"name", "Ann"}}),
              nlohmann::json::parse(R"({"ok":false,"error":"A profile named 'Ann' already exists."})"));

    // Compare the raw text too: the card's members travel in their fixed order.
    httplib::Client client("127.0.0.1", port_);
    auto cards = client.Post("/invoke", {{"Authorization", std::string("Bearer ") + kToken}},
                             R"({"cmd":"get_home_cards","args":{}})", "application/json");
    ASSERT_TRUE(cards);
    EXPECT_EQ(nlohmann::ordered_json::parse(cards->body)["value"].dump(),
              R"([{"person_id":1,"person_name":"Ann","latest":null,"avg7":null,"last_sync_attempt_at":null,)"
              R"("last_sync_success_at":null,"last_error_code":null}])");
}

}  // namespace
