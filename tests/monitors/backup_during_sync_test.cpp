// Backups taken through the command layer while syncs write to the store.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/statement.h"
#include "lib/dispatcher.h"
#include "support/sim_link_fixture.h"

namespace {

using testing_link::SimLinkTest;

// Also the dispatcher's second argument and the number of results the backup loop waits for.
constexpr int kMonitors = 4;
constexpr int kReadings = 30;

class BackupDuringSyncTest : public SimLinkTest {
protected:
    // Base members are constructed before this one and destroyed after it, so link_ can be read
    // here and outlives the dispatcher that holds its raw pointer.
    lib::Dispatcher dispatcher_{lib::Services{.link = link_.get()}, kMonitors};
};

TEST_F(BackupDuringSyncTest, EveryCopyTakenMidSyncIsIntactAndHoldsWholeRuns) {
    for (int m = 0; m < kMonitors; ++m)
        add_bound_monitor(fmt::format("AA:{:02}", m), fmt::format("Person {}", m), [&](auto& config) {
            config.latency_ms = 1;  // long enough for the backups to fall inside the runs
            for (int i = 0; i < kReadings; ++i)
                config.user1[static_cast<std::size_t>(i)] =
                    testing_link::slot(fmt::format("2024-07-12T08:{:02}:00", i), 120 + m, 80, 60 + i);
        });

    // The callbacks reach these locals by reference. They raise done under the mutex, and the loop
    // below reads it under the same one.
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;
    for (int m = 0; m < kMonitors; ++m)
        dispatcher_.dispatch("sync_omron_device", {{"bleId", fmt::format("AA:{:02}", m)}},
                             [&](const lib::CommandResult& result) {
                                 EXPECT_TRUE(result) << result.error();
                                 const std::lock_guard lock(mutex);
                                 ++done;
                                 finished.notify_all();
                             });

    std::vector<std::filesystem::path> copies;
    for (;;) {
        {
            // Held for the check alone, so a finishing sync can report while a backup is being
            // written.
            const std::lock_guard lock(mutex);
            if (done == kMonitors) break;
        }
        // Each backup gets its own file: copies.size() is read before the push, so the names start
        // at backup-0.
        copies.push_back(home_.root() / fmt::format("backup-{}.sqlite", copies.size()));
        const auto saved = dispatcher_.call("backup_store", {{"path", copies.back().string()}});
        ASSERT_TRUE(saved) << saved.error();
    }
    // Each backup began while at least one sync had yet to report, so two or more copies show real
    // overlap.
    ASSERT_GT(copies.size(), 1U) << "the backups did not overlap the syncs";

    for (const auto& copy : copies) {
        auto connection = db::open_other_database(copy, "open copy");
        ASSERT_TRUE(connection) << connection.error();
        auto report = db::query_value<std::string>(*connection, "PRAGMA integrity_check", "check");
        ASSERT_TRUE(report) << report.error();
        // A check that yields no value becomes an empty string and fails here.
        EXPECT_EQ(report->value_or(""), "ok") << copy;
        // A monitor's readings are stored in one transaction: a copy holds all of them or none.
        auto partial = db::query_value<std::int64_t>(
            *connection,
            "SELECT COUNT(*) FROM (SELECT person_id FROM readings GROUP BY person_id HAVING COUNT(*) <> ?1)", "count",
            std::int64_t{kReadings});
        ASSERT_TRUE(partial) << partial.error();
        // A copy without readings has no groups and counts 0, while a person with 29 of the 30
        // readings would count 1. The -1 makes a missing value fail instead of passing as zero.
        EXPECT_EQ(partial->value_or(-1), 0) << copy;
    }
    RecordProperty("backups_during_syncs", static_cast<int>(copies.size()));
}

}  // namespace
