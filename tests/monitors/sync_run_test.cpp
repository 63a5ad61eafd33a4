/*
 * Tests how readings get from simulated monitors into the database, through monitors::sync_device
 * for one monitor and monitors::sync_devices for several. A test sets up monitors with filled
 * record slots or faults, syncs over the fixture's link, then judges the outcome from the returned
 * result, the database rows and the captured log lines. The database and the simulated monitors
 * last for the whole test, so later expectations build on earlier runs. Failures found before a
 * run starts leave no row in sync_runs, while later ones are recorded with a step and an error
 * code.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "db/restore_lock.h"
#include "db/statement.h"
#include "monitor_link/connection.h"
#include "monitor_store/pairing_store.h"
#include "monitors/sync_run.h"
#include "support/error_of.h"
#include "support/sim_link_fixture.h"

namespace {

using testing_support::error_of;

using testing_link::SimLinkTest;
using testing_link::slot;

// Adds the shared sample readings and two text helpers to the simulator fixture. The counts and
// times expected in the tests below depend on the exact slots in fill().
class SyncRunTest : public SimLinkTest {
protected:
    /// Three readings for user 1, two for user 2 (one at the time of user 1's first), one
    /// slot with an invalid date and one dated 31 April.
    void fill(ble::sim::MonitorConfig& c) {
        // The two users fill 3 + 4 = 7 slots, of which a sync can store five. The slot with month
        // 15 is left out of both the read and the skipped count, while 31 April is reported as
        // skipped. Changing a slot here changes the expected messages and row counts.
        c.user1[0] = slot("2024-07-12T14:30:30", 120, 80, 60);
        c.user1[1] = slot("2024-07-13T08:00:00", 125, 82, 62);
        c.user1[2] = slot("2024-07-14T21:15:59", 130, 85, 70);
        c.user2[0] = slot("2024-07-12T14:30:30", 140, 90, 75);
        c.user2[1] = slot("2024-07-15T07:45:00", 118, 78, 58);
        c.user2[2] = slot("2024-07-16T07:45:00", 118, 78, 58);
        // The month occupies bits 2 to 5 of byte 4, which is the mask 0x3C. Setting all four gives
        // 15, whatever month slot() had packed there, and leaves the neighbouring bits alone.
        c.user2[2][4] = static_cast<std::uint8_t>(c.user2[2][4] | 0x3C);           // month 15
        // Bytes 4 and 5 pack the date: 0x13 >> 2 is month 4, its low two bits with the top three
        // of 0xE7 make day 31, and the low five bits of 0xE7 are hour 7. Each field is within its
        // range, so only a calendar check can reject this slot.
        c.user2[3] = {82, 103, 26, 64, 0x13, 0xE7, 0x07, 0x80, 0, 0, 0, 0, 0, 0};  // 2026-04-31T07:30:00
    }
    // Evaluates an SQL expression over the latest run, where r is the run and d a monitor's row in
    // it. Because of the join, a run without monitor rows is not found. With several monitors in
    // the run, which d row comes back is not fixed, so use only r columns there. In SQLite,
    // joining texts with || gives NULL as soon as one part is NULL.
    std::string run_column(const std::string& column) {
        auto connection = database();
        auto row = db::Statement::prepare(connection,
                                          "SELECT " + column +
                                              " FROM sync_run_devices d JOIN sync_runs r "
                                              "ON r.id = d.sync_run_id ORDER BY r.id DESC LIMIT 1",
                                          "run");
        if (!row || !*row->step("run")) return "<no run>";
        return row->text(0);
    }
    // Reads the wait from the link when called, so call it after shorten() for the text to match
    // the errors the link produces.
    std::string timeout_text() {
        return "Timeout waiting for device data (" + monitor_link::seconds_text(link_->timings().command_wait) + "s)";
    }
};

// Follows one full sync through the JSON result, the readings, the run, the device and the pairing
// row, then syncs the unchanged monitor again to show that nothing is stored twice.
TEST_F(SyncRunTest, SyncStoresBothUsersOnceAndMarksTheRun) {
    auto bound = add_bound_monitor("AA:01", "Alice", [&](auto& c) { fill(c); });
    auto first = monitors::sync_device(*link_, "AA:01");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(monitors::to_json(*first).dump(),
              R"({"success":true,"new_readings":5,"message":"Sync complete. 5 records read, 5 new readings inserted. )"
              R"(1 record with an impossible date was skipped."})");
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings WHERE person_id = " + std::to_string(bound.person_id)), 5);
    // The first record of a time keeps it; user 2's other measurement then takes the next second.
    EXPECT_EQ(count("SELECT systolic FROM readings WHERE taken_at = '2024-07-12T14:30:30'"), 120);
    // User 2's 140 was also measured at 14:30:30, which user 1's 120 already holds. It moves on to
    // 14:30:31, and the note marks the row whose time was changed.
    EXPECT_EQ(count("SELECT systolic FROM readings WHERE taken_at = '2024-07-12T14:30:31' AND note IS NOT NULL"), 140);
    // The four values are joined without separators: "success", "success", 5 new readings and 1
    // successful monitor.
    EXPECT_EQ(run_column("r.overall_status || d.status || r.new_readings_count || r.devices_success_count"),
              "successsuccess51");
    EXPECT_EQ(count("SELECT COUNT(*) FROM devices WHERE last_sync_success_at IS NOT NULL AND last_error_code IS "
                    "NULL"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM omron_paired_devices WHERE last_seen_at IS NOT NULL"), 1);
    EXPECT_FALSE(bound.monitor->connected());
    // The unread count for user 2 is 4 because the two slots with bad dates are included here,
    // before any decoding.
    EXPECT_FALSE(lines_with("sync unread_counts u1=3 u2=4").empty());

    // The second sync reads the same slots again. The total stays at 5, so the reading that was
    // moved by a second must be recognised as well, although its stored time differs from the one
    // in the slot. A run that adds nothing still counts as a success.
    auto second = monitors::sync_device(*link_, "AA:01");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(monitors::to_json(*second)["message"],
              "Sync complete. 5 records read, 0 new readings inserted. 1 record with an impossible date was skipped.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_runs WHERE overall_status = 'success'"), 2);
}

/// Every report of a run, as the texts a user reads.
std::vector<std::string> reports_of(monitor_link::Link& link, std::string_view ble_id) {
    std::vector<std::string> texts;
    (void)monitors::sync_device(link, ble_id, [&](const monitor_store::SyncProgress& progress) {
        texts.push_back(monitor_store::progress_text(progress));
    });
    return texts;
}

// Compares the complete list of reports, so a missing, repeated or reordered one fails the test.
TEST_F(SyncRunTest, ProgressNamesEveryStageAndCountsTheRecordBlocks) {
    add_bound_monitor("AA:01", "Alice", [&](auto& c) { fill(c); });
    std::vector<std::string> expected{"Connecting...", "Unlocking...", "Reading settings..."};
    // Counts from 0 to 50 inclusive, which makes 51 reports for 50 blocks: one before the first
    // block and one after each block.
    for (int block = 0; block <= 50; ++block) expected.emplace_back("Reading records " + std::to_string(block) + "/50");
    expected.emplace_back("Storing readings...");
    EXPECT_EQ(reports_of(*link_, "AA:01"), expected);

    // A run that fails says no more than how far it got.
    world_->monitor("AA:01")->update([](auto& c) { c.faults.drop_responses[0x02AC] = 3; });
    // Three dropped answers use up the attempts for the block at 0x02ac. The last report is still
    // 0/50, so progress moves on only after a block has been read, and no report announces the
    // failure.
    EXPECT_EQ(reports_of(*link_, "AA:01").back(), "Reading records 0/50");
    // Changes the key on the monitor's side while the stored one stays as it was, so the run stops
    // at unlocking.
    world_->monitor("AA:01")->update([](auto& c) { c.key->fill(0x55); });
    EXPECT_EQ(reports_of(*link_, "AA:01"), (std::vector<std::string>{"Connecting...", "Unlocking..."}));
}

// With no filled slots the sync still succeeds, and the sentence about impossible dates is left
// out of the message.
TEST_F(SyncRunTest, EmptyMonitorSyncsWithNothingNew) {
    add_bound_monitor("AA:01", "Alice");
    auto result = monitors::sync_device(*link_, "AA:01");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(monitors::to_json(*result)["message"], "Sync complete. 0 records read, 0 new readings inserted.");
}

TEST_F(SyncRunTest, TwoDroppedAnswersAreRetriedAndAThirdFailsTheRun) {
    // Each dropped answer costs a whole command wait, and this test runs out five of them. The
    // shorter wait keeps that to about 2.5 seconds.
    shorten([](monitor_link::Timings& t) { t.command_wait = std::chrono::milliseconds(500); });
    add_bound_monitor("AA:01", "Alice", [&](auto& c) {
        fill(c);
        // The fault counts answers to drop for that address. With 2, the third attempt gets
        // through.
        c.faults.drop_responses[0x02E4] = 2;
    });
    ASSERT_TRUE(monitors::sync_device(*link_, "AA:01"));
    // One log line is written for each failed attempt that is followed by a retry, so two drops
    // leave two lines.
    EXPECT_EQ(lines_with("read block addr=0x02e4 size=56: attempt").size(), 2u);
    EXPECT_FALSE(
        lines_with("read block addr=0x02e4 size=56: attempt 2 failed: " + timeout_text() + ". Retrying...").empty());

    world_->monitor("AA:01")->update([](auto& c) { c.faults.drop_responses[0x0824] = 3; });
    auto failed = monitors::sync_device(*link_, "AA:01");
    ASSERT_FALSE(failed);
    // After the last attempt the error names the block and the cause, without the attempt number
    // used in the log.
    EXPECT_EQ(failed.error(), "read block addr=0x0824 size=56: " + timeout_text());
    EXPECT_EQ(run_column("r.overall_status || '|' || d.status || '|' || d.error_step || '|' || d.error_code"),
              "failed|failure|fetch|READ_TIMEOUT");
    EXPECT_EQ(run_column("d.error_message"), failed.error());
    // The success time left by the first sync survives the failure, so a device can show an error
    // and its last good sync together.
    EXPECT_EQ(count("SELECT COUNT(*) FROM devices WHERE last_error_code = 'READ_TIMEOUT' AND last_sync_success_at "
                    "IS NOT NULL"),
              1);
    EXPECT_FALSE(world_->monitor("AA:01")->connected());
}

// A rejected start is answered by an end transmission and one more start. One rejection is
// therefore recovered, while two in a row fail the run.
TEST_F(SyncRunTest, RejectedStartIsRecoveredOnceByEndingTheTransmission) {
    add_bound_monitor("AA:01", "Alice", [&](auto& c) {
        fill(c);
        c.faults.reject_start_tx = 1;
    });
    auto result = monitors::sync_device(*link_, "AA:01");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->new_readings, 5u);
    EXPECT_FALSE(lines_with("start_tx recovery: send end_tx and retry").empty());

    world_->monitor("AA:01")->update([](auto& c) { c.faults.reject_start_tx = 2; });
    auto failed = monitors::sync_device(*link_, "AA:01");
    ASSERT_FALSE(failed);
    // Only the beginning of the answer is compared, here the bytes 08 80 01.
    EXPECT_TRUE(failed.error().starts_with("Start transmission rejected after reset retry: 08 80 01"))
        << failed.error();
    EXPECT_EQ(run_column("d.error_code"), "UNKNOWN_ERROR");
}

TEST_F(SyncRunTest, FailedInsertRollsBackEveryReading) {
    add_bound_monitor("AA:01", "Alice", [&](auto& c) { fill(c); });
    auto connection = database();
    // An ordinary trigger is part of the database, so it also fires for inserts made through other
    // connections. A TEMP trigger would act only on the connection that created it.
    testing_db::exec(connection,
                     "CREATE TRIGGER refuse BEFORE INSERT ON readings WHEN NEW.taken_at = '2024-07-15T07:45:00' "
                     "BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    auto failed = monitors::sync_device(*link_, "AA:01");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Failed to insert reading: disk says no");
    // The trigger refuses a single reading, yet none of the five is kept, because the readings of
    // a monitor are stored together or not at all.
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings"), 0);
    // The record of the failure must outlive the rollback of the readings, otherwise neither the
    // run nor the device would show what went wrong.
    EXPECT_EQ(run_column("r.overall_status || '|' || d.error_step || '|' || d.error_code"),
              "failed|insert|DB_WRITE_ERROR");
    EXPECT_EQ(count("SELECT COUNT(*) FROM devices WHERE last_error_code = 'DB_WRITE_ERROR'"), 1);
}

TEST_F(SyncRunTest, BlockOfTheWrongLengthIsRetriedAndNeverStored) {
    // A block that declares and carries fewer bytes than asked would shift every later slot.
    add_bound_monitor("AA:01", "Alice", [&](auto& c) {
        fill(c);
        // Three short answers use up all attempts. Each carries 28 bytes, which is two slots of 14
        // instead of the four that fill a block of 56.
        c.faults.short_block[0x02AC] = 3;
    });
    auto failed = monitors::sync_device(*link_, "AA:01");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "read block addr=0x02ac size=56: Unexpected data length: expected 56, got 28");
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings"), 0);
    EXPECT_EQ(run_column("d.error_code"), "UNKNOWN_ERROR");

    // A frame that promises more data than it carries is not retried: nothing to shift, it just fails.
    world_->monitor("AA:01")->update([](auto& c) { c.faults.truncated_block[0x02AC] = 1; });
    // One truncated frame is enough to fail the run. Had it been retried, the next answer would
    // have been whole and the sync would have succeeded.
    EXPECT_EQ(error_of(monitors::sync_device(*link_, "AA:01")), "Packet truncated: expected 56 data bytes, got 30");
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings"), 0);

    // With two short answers the third attempt delivers the whole block, and nothing from the
    // short ones may remain in the result.
    world_->monitor("AA:01")->update([](auto& c) { c.faults.short_block[0x02AC] = 2; });
    auto recovered = monitors::sync_device(*link_, "AA:01");
    ASSERT_TRUE(recovered) << recovered.error();
    EXPECT_EQ(recovered->new_readings, 5u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings WHERE taken_at = '2024-07-13T08:00:00' AND systolic = 125"), 1);
}

// Walks through the checks made before a run is opened: a pairing must exist, its key must parse
// and the device must be bound to a person.
TEST_F(SyncRunTest, FailuresBeforeTheRunLeaveNoRows) {
    EXPECT_EQ(error_of(monitors::sync_device(*link_, "AA:09")),
              "No pairing key found for 'AA:09'. Pair the device first from the Devices screen.");
    add_monitor("AA:02");
    ASSERT_TRUE(monitor_store::upsert_paired_device("AA:02", "BLEsmart_AA02", "HEM-7600T", kKeyHex,
                                                    monitor_store::MonitorProtocol::omron));
    EXPECT_TRUE(monitors::sync_device(*link_, "AA:02")
                    .error()
                    .starts_with("Device 'BLEsmart_AA02' is paired but not bound in devices table."));
    // Replaces the stored key while the device is still unbound. The error is now about the key,
    // which shows that the key is parsed before the binding is looked up.
    ASSERT_TRUE(monitor_store::upsert_paired_device("AA:02", "BLEsmart_AA02", "HEM-7600T", "xyz",
                                                    monitor_store::MonitorProtocol::omron));
    EXPECT_TRUE(monitors::sync_device(*link_, "AA:02").error().starts_with("Invalid hex key: "));
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_runs"), 0);
}

// A sync started during a restore is turned away with the restore's own message and writes
// nothing, not even a failed run.
TEST_F(SyncRunTest, ARestoreUnderWayKeepsEverySyncOutUntilItEnds) {
    add_bound_monitor("AA:01", "Alice", [this](auto& c) { fill(c); });
    {
        // The lock is held until the end of this block. The sync after it works only because the
        // lock has been released by then.
        const auto restoring = db::RestoreLock::for_restore();
        ASSERT_TRUE(restoring) << restoring.error();
        EXPECT_EQ(error_of(monitors::sync_device(*link_, "AA:01")), db::kRestoreUnderWay);
        EXPECT_EQ(count("SELECT COUNT(*) FROM sync_runs"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM readings"), 0);
    }
    const auto synced = monitors::sync_device(*link_, "AA:01");
    ASSERT_TRUE(synced) << synced.error();
    EXPECT_EQ(synced->new_readings, 5U);
}

// A wrong key shows itself only when the monitor answers the unlock, after the run was opened.
// Unlike an unreadable stored key, it therefore leaves a failure row.
TEST_F(SyncRunTest, WrongKeyIsRecordedAsAFetchFailure) {
    add_bound_monitor("AA:01", "Alice", [](auto& c) { c.key->fill(0x55); });
    auto failed = monitors::sync_device(*link_, "AA:01");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              "Authentication rejected (response: [81, 0f, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, "
              "00]). Re-pair the device.");
    EXPECT_EQ(run_column("d.error_step || '|' || d.error_code"), "fetch|UNKNOWN_ERROR");
}

TEST_F(SyncRunTest, SeveralMonitorsAreOneRunAndEachKeepsItsReadings) {
    const auto one_reading = [](const std::string& taken_at) {
        // Captures a copy of the time, because the returned function is called after the parameter
        // of the outer one is gone.
        return [taken_at](ble::sim::MonitorConfig& c) { c.user1[0] = slot(taken_at, 120, 80, 60); };
    };
    auto alice = add_bound_monitor("AA:01", "Alice", one_reading("2024-07-12T14:30:30"));
    add_bound_monitor("AA:02", "Bob", [](auto& c) { c.key->fill(0x55); });  // refuses our key
    auto cleo = add_bound_monitor("AA:03", "Cleo", one_reading("2024-07-13T08:00:00"));

    std::vector<std::string> heard;
    // AA:09 was never paired. It is placed last so that the order of events can be told apart from
    // the order of the results.
    const std::vector<std::string> ids{"AA:01", "AA:02", "AA:03", "AA:09"};
    auto run = monitors::sync_devices(
        *link_, ids, monitor_store::SyncTrigger::scheduled,
        {.started = [&](std::size_t position, std::size_t count,
                        std::string_view ble_id) { heard.push_back(fmt::format("{}/{} {}", position, count, ble_id)); },
         .finished =
             [&](const monitors::MonitorSync& monitor) {
                 heard.push_back(fmt::format("{} {}", monitor.ble_id, monitor.result ? "synced" : "failed"));
             }});

    EXPECT_EQ(run.overall_status, "partial_success");
    // AA:09 is reported first and without a start, because monitors that cannot take part are
    // sorted out before any connection. The positions then count to 3, not 4, while run.monitors
    // below keeps the order of ids.
    EXPECT_EQ(heard, (std::vector<std::string>{"AA:09 failed", "1/3 AA:01", "AA:01 synced", "2/3 AA:02", "AA:02 failed",
                                               "3/3 AA:03", "AA:03 synced"}));
    ASSERT_EQ(run.monitors.size(), 4u);
    EXPECT_TRUE(run.monitors[0].result && run.monitors[2].result);
    EXPECT_EQ(run.monitors[1].result.error(),
              "Authentication rejected (response: [81, 0f, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, "
              "00]). Re-pair the device.");
    EXPECT_EQ(run.monitors[3].result.error(),
              "No pairing key found for 'AA:09'. Pair the device first from the Devices screen.");

    // The monitor that could not take part counts against the run but has no row in it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_runs"), 1);
    // Of 4 targeted monitors 2 succeeded with one reading each, hence 2 new readings. The last two
    // values are comparisons that SQLite returns as 1 when true. Only r columns are used, since
    // this run has three monitor rows.
    EXPECT_EQ(run_column("r.trigger || '|' || r.overall_status || '|' || r.devices_targeted_count || '|' || "
                         "r.devices_success_count || '|' || r.new_readings_count || '|' || "
                         "(r.duration_ms IS NOT NULL) || '|' || (r.ended_at IS NOT NULL)"),
              "scheduled|partial_success|4|2|2|1|1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_run_devices WHERE status = 'success' AND started_at IS NOT NULL"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_run_devices WHERE status = 'failure' AND error_step = 'fetch'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings WHERE person_id = " + std::to_string(alice.person_id)), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings WHERE person_id = " + std::to_string(cleo.person_id)), 1);
}

// A run counts as failed when all its monitors fail. If no monitor can even take part, the caller
// also gets "failed", but no run is recorded.
TEST_F(SyncRunTest, RunWhereNoMonitorSyncsIsFailedAndOneWithoutParticipantsIsNotRecorded) {
    add_bound_monitor("AA:01", "Alice", [](auto& c) { c.key->fill(0x55); });
    add_bound_monitor("AA:02", "Bob", [](auto& c) { c.key->fill(0x55); });
    const std::vector<std::string> ids{"AA:01", "AA:02"};
    EXPECT_EQ(monitors::sync_devices(*link_, ids, monitor_store::SyncTrigger::manual).overall_status, "failed");
    EXPECT_EQ(run_column("r.trigger || '|' || r.overall_status || '|' || r.devices_success_count || '|' || "
                         "(r.ended_at IS NOT NULL)"),
              "manual|failed|0|1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_run_devices WHERE status = 'failure'"), 2);

    const std::vector<std::string> unknown{"AA:08", "AA:09"};
    EXPECT_EQ(monitors::sync_devices(*link_, unknown, monitor_store::SyncTrigger::manual).overall_status, "failed");
    // Still the one run from the first half of the test.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_runs"), 1);
}

}  // namespace
