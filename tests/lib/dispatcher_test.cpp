/*
 * Checks that the dispatcher answers a bad call with an error that names the fault, and that the
 * command table finds each command by its exact name.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "lib/dispatcher.h"

namespace {

TEST(Dispatcher, UnknownCommandIsAnsweredOnceWithItsName) {
    lib::Dispatcher dispatcher({});
    int answers = 0;
    dispatcher.dispatch("no_such_command", nlohmann::json::object(), [&](lib::CommandResult result) {
        ++answers;
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Command no_such_command not found");
    });
    // Checked without waiting: the answer must already be there when dispatch() returns.
    EXPECT_EQ(answers, 1);
}

TEST(Dispatcher, ArgumentsAreDecodedBeforeTheCommandRuns) {
    lib::Dispatcher dispatcher({});
    const auto result = dispatcher.call("get_person_readings", {{"personId", 1}, {"limit", 200}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Missing required argument 'days' for command 'get_person_readings'");
}

TEST(Dispatcher, EveryCommandNameIsUniqueAndFound) {
    std::set<std::string_view> names;
    for (const auto& command : lib::all_commands()) {
        EXPECT_TRUE(names.insert(command.name).second) << command.name;
        EXPECT_EQ(lib::find_command(command.name), &command);
    }
    // Adding or removing a command has to change this number too.
    EXPECT_EQ(names.size(), 53u);
    EXPECT_EQ(lib::find_command("Ensure_App_Db"), nullptr);
}

}  // namespace
