#include <gtest/gtest.h>

#include <thread>

#include "devserver/dev_server.h"

namespace {

class DevServerTest : public testing::Test {
protected:
    void SetUp() override {
        port_ = server_.bind(0);
        ASSERT_GT(port_, 0);
        thread_ = std::jthread([this] { server_.listen(); });
    }
    void TearDown() override { server_.stop(); }

    lib::Dispatcher dispatcher_{{}};
    devserver::DevServer server_{dispatcher_, "0123456789abcdef0123456789abcdef"};
    int port_ = 0;
    std::jthread thread_;
};

TEST_F(DevServerTest, RefusesMissingOrWrongTokenAndForeignOrigin) {
    httplib::Client anonymous("127.0.0.1", port_);
    EXPECT_EQ(anonymous.Post("/invoke", R"({"cmd":"ensure_app_db"})", "application/json")->status, 401);
    httplib::Headers wrong{{"Authorization", "Bearer ffffffffffffffffffffffffffffffff"}};
    EXPECT_EQ(anonymous.Post("/invoke", wrong, R"({"cmd":"ensure_app_db"})", "application/json")->status, 401);
    httplib::Headers foreign{{"Authorization", "Bearer 0123456789abcdef0123456789abcdef"},
                             {"Origin", "http://evil.example"}};
    EXPECT_EQ(anonymous.Post("/invoke", foreign, R"({"cmd":"ensure_app_db"})", "application/json")->status, 403);
}

TEST_F(DevServerTest, RefusesBodiesWithoutATextCommand) {
    httplib::Client client("127.0.0.1", port_);
    httplib::Headers auth{{"Authorization", "Bearer 0123456789abcdef0123456789abcdef"}};
    for (const char* body : {"not json", "[]", R"({"cmd": 3})", R"({"args": {}})"})
        EXPECT_EQ(client.Post("/invoke", auth, body, "application/json")->status, 400) << body;
}

TEST_F(DevServerTest, PassesErrorTextsThroughUnchanged) {
    httplib::Client client("127.0.0.1", port_);
    httplib::Headers auth{{"Authorization", "Bearer 0123456789abcdef0123456789abcdef"},
                          {"Origin", "http://127.0.0.1:" + std::to_string(port_)}};
    auto response = client.Post("/invoke", auth, R"({"cmd":"get_person_readings","args":{"personId":1}})",
                                "application/json");
    ASSERT_TRUE(response);
    EXPECT_EQ(nlohmann::json::parse(response->body),
              nlohmann::json::parse(
                  R"({"ok":false,"error":"Missing required argument 'days' for command 'get_person_readings'"})"));
}

TEST_F(DevServerTest, AnswersTheApplicationVersion) {
    httplib::Client client("127.0.0.1", port_);
    httplib::Headers auth{{"Authorization", "Bearer 0123456789abcdef0123456789abcdef"}};
    auto response = client.Post("/invoke", auth, R"({"cmd":"app_version"})", "application/json");
    ASSERT_TRUE(response);
    EXPECT_EQ(nlohmann::json::parse(response->body), nlohmann::json::parse(R"({"ok":true,"value":"0.1.6"})"));
}

TEST_F(DevServerTest, ServesThePageAndNothingFromTheFileSystem) {
    httplib::Client client("127.0.0.1", port_);
    auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<html"), std::string::npos);
    EXPECT_EQ(client.Get("/../../etc/passwd")->status, 404);
    EXPECT_EQ(client.Get("/no-such-file.js")->status, 404);
}

}  // namespace
