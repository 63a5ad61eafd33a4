#include <gtest/gtest.h>

#include "running_server.h"

namespace {

using devserver_testing::kToken;

class DevServerTest : public testing::Test {
protected:
    lib::Dispatcher dispatcher_{{}};
    devserver_testing::RunningServer server_{dispatcher_};
};

TEST_F(DevServerTest, RefusesMissingOrWrongTokenAndForeignOrigin) {
    auto client = server_.client();
    EXPECT_EQ(client.Post("/invoke", R"({"cmd":"ensure_app_db"})", "application/json")->status, 401);
    httplib::Headers wrong{{"Authorization", "Bearer ffffffffffffffffffffffffffffffff"}};
    EXPECT_EQ(client.Post("/invoke", wrong, R"({"cmd":"ensure_app_db"})", "application/json")->status, 401);
    httplib::Headers foreign{{"Authorization", std::string("Bearer ") + kToken}, {"Origin", "http://evil.example"}};
    EXPECT_EQ(client.Post("/invoke", foreign, R"({"cmd":"ensure_app_db"})", "application/json")->status, 403);
}

TEST_F(DevServerTest, RefusesBodiesWithoutATextCommand) {
    auto client = server_.client();
    for (const char* body : {"not json", "[]", R"({"cmd": 3})", R"({"args": {}})"})
        EXPECT_EQ(client.Post("/invoke", server_.auth(), body, "application/json")->status, 400) << body;
}

TEST_F(DevServerTest, PassesErrorTextsThroughUnchanged) {
    auto headers = server_.auth();
    headers.emplace("Origin", "http://127.0.0.1:" + std::to_string(server_.port()));
    auto response = server_.client().Post("/invoke", headers, R"({"cmd":"get_person_readings","args":{"personId":1}})",
                                          "application/json");
    ASSERT_TRUE(response);
    EXPECT_EQ(nlohmann::json::parse(response->body),
              nlohmann::json::parse(
                  R"({"ok":false,"error":"Missing required argument 'days' for command 'get_person_readings'"})"));
}

TEST_F(DevServerTest, ArgumentsThatAreNotAnObjectAreTheCommandsError) {
    EXPECT_EQ(server_.invoke("get_person_readings", nlohmann::json::array({1})),
              nlohmann::json::parse(
                  R"({"ok":false,"error":"Invalid arguments for command 'get_person_readings': expected an object"})"));
    EXPECT_EQ(server_.invoke("get_person_readings", nullptr)["error"],
              "Missing required argument 'personId' for command 'get_person_readings'");
}

TEST_F(DevServerTest, AnswersTheApplicationVersionAndRefusesToOpenAddresses) {
    EXPECT_EQ(server_.invoke("app_version"), nlohmann::json::parse(R"({"ok":true,"value":"0.1.6"})"));
    // No desktop opener sits behind the dev server.
    EXPECT_EQ(server_.invoke("open_url", nlohmann::json{{"url", "https://example.com"}}),
              nlohmann::json::parse(R"({"ok":false,"error":"Opening addresses is not available in the dev server."})"));
}

TEST_F(DevServerTest, ServesThePageAndNothingFromTheFileSystem) {
    auto client = server_.client();
    auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<html"), std::string::npos);
    EXPECT_EQ(client.Get("/../../etc/passwd")->status, 404);
    EXPECT_EQ(client.Get("/no-such-file.js")->status, 404);
}

}  // namespace
