#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "db/schema.h"
#include "db/statement.h"
#include "db/sync_run_owners.h"
#include "db/temp_home.h"
#include "db/transaction.h"

namespace {

using testing_db::exec;
using testing_db::query_integer;

/// A 'running' run of `device`, with its device row, as a sync creates them.
std::int64_t start_run(db::Connection& connection, std::int64_t device) {
    exec(connection,
         "INSERT INTO sync_runs (trigger, overall_status, devices_targeted_count) VALUES ('manual', 'running', 1)");
    const std::int64_t run = connection.last_insert_rowid();
    exec(connection, "INSERT INTO sync_run_devices (sync_run_id, device_id, status) VALUES (" + std::to_string(run) +
                         ", " + std::to_string(device) + ", 'running')");
    return run;
}

std::string text(db::Connection& connection, const std::string& sql) {
    auto statement = db::Statement::prepare(connection, sql, "query");
    EXPECT_TRUE(statement);
    auto row = statement->step("query");
    EXPECT_TRUE(row && *row) << sql;
    return statement->text(0);
}

/// A pid that no process can have.
std::int64_t impossible_pid() {
    std::int64_t max = 0;
    std::ifstream("/proc/sys/kernel/pid_max") >> max;
    return max + 1;
}

class SyncRunOwners : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db::ensure_app_db());
        const auto person = testing_db::add_person(c_, "Ann");
        device_ = testing_db::add_device(c_, person, "BLEsmart_1");
    }

    std::string status(std::int64_t run) {
        return text(c_,
                    "SELECT r.overall_status || '/' || d.status FROM sync_runs r JOIN sync_run_devices d "
                    "ON d.sync_run_id = r.id WHERE r.id = " +
                        std::to_string(run));
    }

    testing_db::TempHome home_;
    db::Connection c_ = testing_db::open_seeded_store();
    std::int64_t device_ = 0;
};

TEST_F(SyncRunOwners, RunsOfDeadProcessesCloseOnTheNextWriteOpenAndLiveOnesStay) {
    const auto claimed = [&](const std::string& owner_sql) {
        const std::int64_t run = start_run(c_, device_);
        auto transaction = db::Transaction::begin(c_, "begin");
        EXPECT_TRUE(db::claim_sync_run(c_, run, "claim"));
        EXPECT_TRUE(transaction->commit("commit"));
        if (!owner_sql.empty())
            exec(c_, "UPDATE sync_run_owners SET " + owner_sql + " WHERE sync_run_id = " + std::to_string(run));
        return run;
    };
    const auto live = claimed("");
    const auto dead = claimed("pid = " + std::to_string(impossible_pid()));
    const auto reused_pid = claimed("process_start = 'an earlier process'");
    const auto finished = claimed("pid = " + std::to_string(impossible_pid()));
    exec(c_, "UPDATE sync_runs SET overall_status = 'success' WHERE id = " + std::to_string(finished));
    exec(c_, "UPDATE sync_run_devices SET status = 'success' WHERE sync_run_id = " + std::to_string(finished));

    ASSERT_TRUE(db::open_existing_store());

    EXPECT_EQ(status(live), "running/running");
    EXPECT_EQ(status(finished), "success/success");
    for (const auto run : {dead, reused_pid}) {
        EXPECT_EQ(status(run), "failed/failure");
        EXPECT_EQ(text(c_,
                       "SELECT error_step || '|' || error_code || '|' || error_message || '|' || new_readings || '|' "
                       "|| (ended_at IS NOT NULL) FROM sync_run_devices WHERE sync_run_id = " +
                           std::to_string(run)),
                  "interrupted|UNKNOWN_ERROR|Sync interrupted: the application stopped before the run finished.|0|1");
        EXPECT_EQ(text(c_, "SELECT (ended_at IS NOT NULL) || new_readings_count FROM sync_runs WHERE id = " +
                               std::to_string(run)),
                  "10");
    }
    EXPECT_EQ(query_integer(c_, "SELECT COUNT(*) FROM sync_run_owners"), 1) << "only the live run keeps its owner";

    ASSERT_TRUE(db::release_sync_run(c_, live, "release"));
    EXPECT_EQ(query_integer(c_, "SELECT COUNT(*) FROM sync_run_owners"), 0);
}

TEST_F(SyncRunOwners, RunsFromBeforeOwnersWereRecordedAreClosedOnce) {
    const auto legacy = start_run(c_, device_);
    ASSERT_TRUE(db::ensure_app_db());
    EXPECT_EQ(status(legacy), "failed/failure");
    EXPECT_EQ(query_integer(c_, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'sync_run_owners'"), 1);
}

}  // namespace
