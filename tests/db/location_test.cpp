/*
 * Checks where the database file is looked for under different settings of HOME and XDG_DATA_HOME,
 * and how the names of its two companion files are formed. The first test changes the environment
 * of the whole process and asks for the path after each change; the second works on a fixed path
 * and needs no environment.
 */
#include <gtest/gtest.h>

#include "db/location.h"
#include "db/temp_home.h"

namespace {

using testing_db::set_env;

// An empty optional means that the variable is unset, which is a different input from an empty
// string.
struct LocationCase {
    const char* label;
    std::optional<std::string> home;
    std::optional<std::string> xdg;
    std::optional<std::string> expected;  // nullopt: no home directory
};

TEST(DatabasePath, FollowsXdgDataHomeThenHome) {
    // Declared first so that it outlives the changes below, which would otherwise reach later
    // tests in the process.
    testing_db::TempHome restore_env_afterwards;
    const LocationCase cases[] = {
        {"absolute xdg", "/home/u", "/data", "/data/Moravelle/moravelle.sqlite"},
        {"xdg unset", "/home/u", std::nullopt, "/home/u/.local/share/Moravelle/moravelle.sqlite"},
        {"xdg empty", "/home/u", "", "/home/u/.local/share/Moravelle/moravelle.sqlite"},
        {"xdg relative", "/home/u", "data", "/home/u/.local/share/Moravelle/moravelle.sqlite"},
        {"xdg without home", std::nullopt, "/data", "/data/Moravelle/moravelle.sqlite"},
        {"nothing", std::nullopt, std::nullopt, std::nullopt},
        {"empty home", "", "relative", std::nullopt},
    };
    for (const auto& c : cases) {
        // Both variables are set for each row, so none is inherited from the row before. An empty
        // or relative XDG_DATA_HOME is passed over in favour of HOME, and without a usable HOME
        // there is no path.
        set_env("HOME", c.home);
        set_env("XDG_DATA_HOME", c.xdg);
        auto path = db::database_path();
        if (c.expected) {
            ASSERT_TRUE(path) << c.label << ": " << path.error();
            EXPECT_EQ(path->string(), *c.expected) << c.label;
        } else {
            ASSERT_FALSE(path) << c.label;
            EXPECT_EQ(path.error(), "Cannot determine home directory") << c.label;
        }
    }
}

// The suffix is appended to the full file name and does not replace the extension, because SQLite
// itself uses these names next to the database.
TEST(DatabasePath, CompanionsKeepTheFileNameAndCase) {
    const std::filesystem::path file = "/x/Moravelle/moravelle.sqlite";
    EXPECT_EQ(db::wal_path(file).string(), "/x/Moravelle/moravelle.sqlite-wal");
    EXPECT_EQ(db::shm_path(file).string(), "/x/Moravelle/moravelle.sqlite-shm");
}

}  // namespace
