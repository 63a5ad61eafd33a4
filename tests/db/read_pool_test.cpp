#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/people.h"
#include "db/read_pool.h"
#include "db/readings.h"
#include "db/schema.h"
#include "db/temp_home.h"
#include "support/error_of.h"

namespace {

using testing_support::error_of;

std::vector<std::string> card_names() {
    auto cards = db::get_home_cards();
    if (!cards) return {cards.error()};
    std::vector<std::string> names;
    for (const auto& card : *cards) names.push_back(card.person_name);
    return names;
}

void add(const std::string& name) {
    auto connection = testing_db::open_seeded_store();
    testing_db::add_person(connection, name);
}

TEST(ReadPool, WarmConnectionsSeeEveryCommitAndNeverADeletedFile) {
    testing_db::TempHome home;
    ASSERT_TRUE(db::ensure_app_db());
    add("Old");
    {
        // Two leases at once leave two warm connections behind.
        auto first = db::borrow_store_read_only();
        auto second = db::borrow_store_read_only();
        ASSERT_TRUE(first && second);
    }
    EXPECT_EQ(card_names(), std::vector<std::string>{"Old"});
    add("Older");
    EXPECT_EQ(card_names(), (std::vector<std::string>{"Old", "Older"})) << "a commit after the connection warmed up";

    // Deleted and created again with no read in between: the warm connections still hold the
    // old file open, and must not answer from it.
    ASSERT_TRUE(db::reset_local_data());
    ASSERT_TRUE(db::ensure_app_db());
    add("New");
    EXPECT_EQ(card_names(), std::vector<std::string>{"New"});

    ASSERT_TRUE(db::reset_local_data());
    EXPECT_EQ(card_names(), std::vector<std::string>{"DB_NOT_FOUND"});
    EXPECT_EQ(error_of(db::get_person_readings(1, 7, 200)), "DB_NOT_FOUND");
    EXPECT_FALSE(std::filesystem::exists(home.database()));
}

}  // namespace
