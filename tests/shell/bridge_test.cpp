/*
 * Sends raw JSON messages through a bridge over a real dispatcher and checks the reply each one
 * gets: JSON text on success, an error text on failure. The tests work from the outside in, first
 * the caller's origin, then the shape of the message, then the command and its arguments. The
 * fixture's fake dialog and recording opener show whether a call got past those checks, so
 * refusals are proved by empty records as well as by their text. Commands answered inside `handle`
 * go through `send`; the one answered by a worker needs its own callback state.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_save_dialog.h"
#include "lib/dispatcher.h"
#include "shell/bridge.h"
#include "support/error_of.h"

namespace {

using testing_support::error_of;

constexpr const char* kPage = "moravelle://app";

/// A bridge over a real dispatcher whose only observable command is `save_pdf_report`
/// (through the fake dialog), with a recording opener.
class BridgeTest : public testing::Test {
protected:
    /// Sends one message and collects every answer it gets.
    std::vector<shell::Reply> send(std::string_view origin, std::string_view message) {
        // The callback writes to this local by reference, so `send` suits only commands answered
        // before `handle` returns. A later answer from a worker would write to a vector that is
        // gone.
        std::vector<shell::Reply> answers;
        bridge_.handle(origin, message, [&](shell::Reply reply) { answers.push_back(std::move(reply)); });
        return answers;
    }

    // The dispatcher holds a pointer to the dialog and a lambda that uses the two members below,
    // so these three are declared before it. Members are destroyed in reverse order, which keeps
    // them alive until the bridge and the dispatcher are gone.
    shell_test::FakeSaveDialog dialog_;
    std::vector<std::string> opened_;
    // Default construction means success, so a test sets this only when it wants the opener to
    // fail.
    std::expected<void, std::string> opener_result_;
    lib::Dispatcher dispatcher_{lib::Services{.link = nullptr,
                                              .save_dialog = &dialog_,
                                              .open_url =
                                                  [this](const std::string& url) {
                                                      opened_.push_back(url);
                                                      // Read through `this` on each call, so a result
                                                      // assigned in the middle of a test applies to the
                                                      // next address opened.
                                                      return opener_result_;
                                                  }},
                                2};
    shell::Bridge bridge_{dispatcher_};
};

// One byte is enough to get past the "PDF data is empty." check and reach the dialog.
constexpr const char* kSaveCall = R"({"cmd":"save_pdf_report","args":{"defaultFileName":"a.pdf","bytes":[37]}})";

TEST_F(BridgeTest, OnlyThePackagedPageIsHeard) {
    for (const char* origin : {"", "https://evil.example", "moravelle://app.evil", "moravelle://other",
                               "http://127.0.0.1:8080", "MORAVELLE://APP:1"}) {
        // Both messages are well formed and would reach a service from the right page, so the
        // origin alone causes the refusal.
        for (const char* message : {kSaveCall, R"({"cmd":"open_url","args":{"url":"https://example.com"}})"}) {
            const auto answers = send(origin, message);
            // The size is asserted first because the lines below index the vector, and `error()`
            // may be called only on a reply that holds an error.
            ASSERT_EQ(answers.size(), 1u) << origin;
            ASSERT_FALSE(answers[0]);
            EXPECT_EQ(answers[0].error(), "Calls are accepted only from the application's own page.");
        }
    }
    EXPECT_TRUE(dialog_.requests.empty());
    EXPECT_TRUE(opened_.empty());
}

TEST_F(BridgeTest, MalformedMessagesAreRefusedOnce) {
    constexpr const char* kShape = R"(Malformed bridge message: expected {"cmd": text, "args": object})";
    // 200000 brackets that are never closed are also invalid JSON, yet the depth error is
    // expected: the limit has to be reported before the parser reaches the end of the text.
    const std::string deep_args = R"({"cmd":"save_pdf_report","args":{"bytes":)" + std::string(200000, '[');
    // From `null` on, the messages are valid JSON of the wrong shape. A known command with an
    // array or a string as `args` is refused here too, although `app_version` also works with no
    // arguments.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Malformed bridge message: not valid JSON"},
        {"not json", "Malformed bridge message: not valid JSON"},
        {deep_args, "Malformed bridge message: JSON nested deeper than 64 levels"},
        {"null", kShape},
        {"[]", kShape},
        {"\"save_pdf_report\"", kShape},
        {"{}", kShape},
        {R"({"cmd":5})", kShape},
        {R"({"cmd":null,"args":{}})", kShape},
        {R"({"cmd":"app_version","args":[1]})", kShape},
        {R"({"cmd":"app_version","args":"x"})", kShape},
    };
    for (const auto& [message, error] : cases) {
        const auto answers = send(kPage, message);
        // Cut to 60 characters so that a failure does not print the 200000 brackets.
        ASSERT_EQ(answers.size(), 1u) << message.substr(0, 60);
        ASSERT_FALSE(answers[0]) << message.substr(0, 60);
        EXPECT_EQ(answers[0].error(), error);
    }
    EXPECT_TRUE(dialog_.requests.empty());
}

TEST_F(BridgeTest, AppVersionComesFromTheBuiltInSettings) {
    // Absent, null and empty `args` must all count as no arguments.
    for (const char* message :
         {R"({"cmd":"app_version"})", R"({"cmd":"app_version","args":null})", R"({"cmd":"app_version","args":{}})"}) {
        const auto answers = send(kPage, message);
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_TRUE(answers[0]) << answers[0].error();
        // The reply is JSON text, so the quotes belong to the value. This literal has to change
        // along with the built-in version.
        EXPECT_EQ(*answers[0], R"("0.1.6")");
    }
}

TEST_F(BridgeTest, SyncCommandIsAnsweredBeforeHandleReturns) {
    const auto answers = send(kPage, kSaveCall);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0]) << answers[0].error();
    // The fake dialog has no preset path, which means the user cancelled. That is a successful
    // reply with `saved` false, not an error.
    EXPECT_EQ(*answers[0], R"({"saved":false,"path":null})");
    EXPECT_EQ(dialog_.requests.size(), 1u);
}

TEST_F(BridgeTest, CoreErrorTextsPassUnchanged) {
    // Command names are matched with their letter case, and an argument given as null counts as
    // missing, as `days` shows.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"cmd":"no_such_command","args":{}})", "Command no_such_command not found"},
        {R"({"cmd":"Save_Pdf_Report","args":{}})", "Command Save_Pdf_Report not found"},
        {R"({"cmd":"save_pdf_report","args":{"defaultFileName":"a.pdf","bytes":[]}})", "PDF data is empty."},
        {R"({"cmd":"get_person_readings","args":{"personId":1,"days":null,"limit":5}})",
         "Missing required argument 'days' for command 'get_person_readings'"},
    };
    for (const auto& [message, error] : cases) {
        const auto answers = send(kPage, message);
        ASSERT_EQ(answers.size(), 1u) << message;
        ASSERT_FALSE(answers[0]) << message;
        EXPECT_EQ(answers[0].error(), error);
    }
    // The empty PDF is refused before the user is asked for a place to save it.
    EXPECT_TRUE(dialog_.requests.empty());
}

TEST_F(BridgeTest, AsyncCommandIsAnsweredOnceFromAWorker) {
    // Owned with the callback, so a worker answering after a failed wait writes to live state.
    struct Answered {
        std::promise<std::thread::id> on;
        std::atomic<int> count{0};
    };
    auto state = std::make_shared<Answered>();
    // Taken before the call, while no other thread can be touching the promise.
    auto answered = state->on.get_future();
    // The fixture has no device link. The missing `bleId` ends the call with an error, and even
    // that error has to arrive through the worker.
    bridge_.handle(kPage, R"({"cmd":"sync_omron_device","args":{}})", [state](shell::Reply reply) {
        EXPECT_EQ(error_of(reply), "Missing required argument 'bleId' for command 'sync_omron_device'");
        // `fetch_add` returns the old count, so only the first answer (0) sets the promise;
        // setting it twice would throw inside the worker. A second answer just raises the count to
        // 2.
        if (state->count.fetch_add(1) == 0) state->on.set_value(std::this_thread::get_id());
    });
    // A failed wait must end the test here, since `get()` below would block for as long as no
    // answer came.
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_NE(answered.get(), std::this_thread::get_id());
    EXPECT_EQ(state->count, 1);
}

TEST_F(BridgeTest, OpenUrlHandsOnlyWebMailAndPhoneAddressesToTheOpener) {
    for (const char* url : {"https://example.com/help", "http://example.com", "mailto:care@example.com",
                            "tel:+15551234567", "HTTPS://EXAMPLE.COM"}) {
        // The doubled braces around `url` make `args` an object; with a single pair the library
        // would build the array `["url", ...]`. `dump` also takes care of any escaping.
        const auto answers = send(kPage, nlohmann::json{{"cmd", "open_url"}, {"args", {{"url", url}}}}.dump());
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_TRUE(answers[0]) << answers[0].error();
        EXPECT_EQ(*answers[0], "null");
    }
    EXPECT_EQ(opened_.size(), 5u);

    // Forget the five accepted addresses, so that the final check speaks only for the refused
    // ones.
    opened_.clear();
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "moravelle://app/index.html",
                            "data:text/html,hi", "https://", "mailto:", "/relative", "", "smb://host/share"}) {
        const auto answers = send(kPage, nlohmann::json{{"cmd", "open_url"}, {"args", {{"url", url}}}}.dump());
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_FALSE(answers[0]) << url;
        // The address is quoted as sent, so the empty one gives `Refused to open ''`.
        EXPECT_EQ(answers[0].error(),
                  "Refused to open '" + std::string(url) + "': only web, mail and telephone addresses can be opened.");
    }
    EXPECT_TRUE(opened_.empty());
}

TEST_F(BridgeTest, OpenUrlReportsBadArgumentsAndOpenerFailures) {
    auto answers = send(kPage, R"({"cmd":"open_url","args":{"url":42}})");
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_FALSE(answers[0]);
    // Only the argument's name is checked, which leaves the rest of the wording free to change.
    EXPECT_NE(answers[0].error().find("'url'"), std::string::npos) << answers[0].error();

    opener_result_ = std::unexpected("No application is registered as handling this file");
    answers = send(kPage, R"({"cmd":"open_url","args":{"url":"https://example.com"}})");
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_FALSE(answers[0]);
    // An accepted address whose opener fails reads "Failed to open", with the opener's own text
    // after the colon; "Refused" is kept for addresses that never reach it.
    EXPECT_EQ(answers[0].error(),
              "Failed to open 'https://example.com': No application is registered as handling this file");
}

}  // namespace
