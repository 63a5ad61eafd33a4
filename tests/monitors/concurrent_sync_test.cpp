// Eight syncs at once while the page keeps reading, all through the command layer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "lib/dispatcher.h"
#include "support/sim_link_fixture.h"

namespace {

using testing_link::SimLinkTest;

constexpr int kMonitors = 8;
constexpr int kReadings = 30;

class ConcurrentSyncTest : public SimLinkTest {
protected:
    lib::Dispatcher dispatcher_{lib::Services{.link = link_.get(), .save_dialog = nullptr}, kMonitors};
};

/// Reading `i` of monitor `m`: one morning of readings a minute apart, the same times on every monitor.
std::string taken_at(int i) { return fmt::format("2024-07-12T08:{:02}:00", i); }

TEST_F(ConcurrentSyncTest, EightSyncsBesideContinuousReadsStoreEverythingOnceAndNeverShowHalfARun) {
    std::vector<std::int64_t> people;
    for (int m = 0; m < kMonitors; ++m) {
        auto bound = add_bound_monitor(fmt::format("AA:{:02}", m), fmt::format("Person {}", m), [&](auto& config) {
            config.latency_ms = 1;  // long enough for the runs to overlap each other and the reads
            for (int i = 0; i < kReadings; ++i)
                config.user1[static_cast<std::size_t>(i)] = testing_link::slot(taken_at(i), 100 + m, 70, 60 + i);
        });
        people.push_back(bound.person_id);
    }

    std::mutex mutex;
    std::condition_variable finished;
    std::vector<lib::CommandResult> results;
    for (int m = 0; m < kMonitors; ++m) {
        dispatcher_.dispatch("sync_omron_device", {{"bleId", fmt::format("AA:{:02}", m)}},
                             [&](lib::CommandResult result) {
                                 const std::lock_guard lock(mutex);
                                 results.push_back(std::move(result));
                                 finished.notify_all();
                             });
    }

    // A card shows none of a person's readings or all of them, never part of a run.
    const auto check_card = [&](const nlohmann::ordered_json& card) {
        const auto& latest = card["latest"];
        const auto& avg7 = card["avg7"];
        ASSERT_EQ(latest.is_null(), avg7.is_null()) << card.dump();
        if (latest.is_null()) return;
        EXPECT_EQ(latest["taken_at"], taken_at(kReadings - 1)) << card.dump();
        EXPECT_EQ(avg7["count"], kReadings) << card.dump();
    };
    int reads = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            if (results.size() == kMonitors) break;
        }
        const auto cards = dispatcher_.call("get_home_cards", nlohmann::json::object());
        ASSERT_TRUE(cards) << cards.error();
        ASSERT_EQ(cards->size(), static_cast<std::size_t>(kMonitors));
        for (const auto& card : *cards) check_card(card);
        const auto readings = dispatcher_.call(
            "get_person_readings",
            {{"personId", people[static_cast<std::size_t>(reads % kMonitors)]}, {"days", 36500}, {"limit", -1}});
        ASSERT_TRUE(readings) << readings.error();
        EXPECT_TRUE(readings->empty() || readings->size() == kReadings) << readings->size();
        ++reads;
    }

    for (const auto& result : results) {
        ASSERT_TRUE(result) << result.error();  // "database is locked" would surface here
        EXPECT_EQ((*result)["new_readings"], kReadings);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings"), kMonitors * kReadings);
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT DISTINCT person_id, taken_at FROM readings)"), kMonitors * kReadings);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_runs WHERE overall_status = 'success'"), kMonitors);
    EXPECT_GT(reads, kMonitors) << "the reads did not overlap the syncs";
    RecordProperty("reads_during_syncs", reads);
}

}  // namespace
