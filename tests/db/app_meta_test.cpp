/*
 * Checks the key-value metadata table through a store in a temporary home. A missing key reads as
 * an empty optional rather than an error, and a second write replaces the first. A failing
 * statement gives an error that joins the key with SQLite's own message.
 */
#include <gtest/gtest.h>

#include "db/app_meta.h"
#include "db/temp_home.h"

namespace {

TEST(AppMeta, ReadsNothingForAMissingKeyAndReplacesOnWrite) {
    testing_db::TempHome home;
    auto connection = testing_db::open_seeded_store();
    EXPECT_EQ(db::read_app_meta(connection, "k").value(), std::nullopt);
    ASSERT_TRUE(db::write_app_meta(connection, "k", "one"));
    ASSERT_TRUE(db::write_app_meta(connection, "k", "two"));
    EXPECT_EQ(db::read_app_meta(connection, "k").value(), "two");
    // Reading back "two" could also succeed with two stored rows, so the count proves the write
    // replaced the old one.
    EXPECT_EQ(testing_db::query_integer(connection, "SELECT COUNT(*) FROM app_meta WHERE key = 'k'"), 1);
}

TEST(AppMeta, FailuresNameTheKey) {
    testing_db::TempHome home;
    auto connection = testing_db::open_seeded_store();
    testing_db::exec(connection, "DROP TABLE app_meta");
    auto read = db::read_app_meta(connection, "k");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "Failed to read app metadata 'k': no such table: app_meta");
    auto write = db::write_app_meta(connection, "k", "v");
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error(), "Failed to write app metadata 'k': no such table: app_meta");
}

}  // namespace
