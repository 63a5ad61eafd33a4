// Syncs killed at random points: the store stays whole and every run is all or nothing.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "db/schema.h"
#include "db/statement.h"
#include "db/sync_run_owners.h"
#include "db/temp_home.h"
#include "monitor_link/link.h"
#include "monitor_store/pairing_store.h"
#include "monitors/sync_run.h"
#include "omron/protocol/pairing_key.h"
#include "support/sim_link_fixture.h"

namespace {

using namespace std::chrono_literals;
using testing_db::query_integer;

constexpr const char* kBleId = "AA:01";
// Goes into both the simulated monitor and the stored pairing. The two must agree, or no child
// could unlock the monitor.
constexpr const char* kKeyHex = "00112233445566778899aabbccddeeff";
// Counts the rounds with a random kill; round 0, the undisturbed one, comes on top.
constexpr int kRuns = 50;
constexpr int kReadingsPerRun = 20;

/// The day whose readings the monitor holds in round `round`, so each run's readings can be told apart.
std::string day_of(int round) {
    // Round 0 gives 2001-01-01 and round 50 gives 2001-02-20. No two rounds share a day, which
    // lets the final check count each run's readings by date.
    const std::chrono::sys_days day = std::chrono::sys_days{std::chrono::year{2001} / 1 / 1} + std::chrono::days{round};
    return fmt::format("{:%Y-%m-%d}", day);
}

/// A virtual world with one paired monitor holding `readings` in user 1's area.
std::shared_ptr<ble::sim::World> world_with(const std::vector<ble::sim::Slot>& readings, std::uint32_t latency_ms) {
    auto world = ble::sim::World::create({}, {.advertise_interval = 5ms});
    ble::sim::MonitorConfig config;
    config.ble_id = kBleId;
    config.name = "BLEsmart_0000ABCD";
    config.key = *omron::protocol::parse_hex_key(kKeyHex);
    config.latency_ms = latency_ms;
    // Fills the area from its first slot without a bounds check, so readings must not outnumber
    // the slots in user1.
    std::copy(readings.begin(), readings.end(), config.user1.begin());
    world->add(std::move(config));
    return world;
}

/// Syncs a slow monitor holding round `round`'s readings; never returns.
[[noreturn]] void sync_in_child(int round) {
    std::vector<ble::sim::Slot> readings;
    readings.reserve(kReadingsPerRun);
    // Round 0 yields 08:00 to 08:19 with systolic values 120 to 139, so no reading repeats
    // another.
    for (int i = 0; i < kReadingsPerRun; ++i)
        readings.push_back(testing_link::slot(fmt::format("{}T08:{:02}:00", day_of(round), i), 120 + i, 80, 60));
    // World and link are built after the fork, so their threads belong to the child alone. The 1
    // ms latency stretches the run to give kills something to hit. The child then leaves through
    // _exit, which skips the exit handlers and static destructors copied from the parent.
    monitor_link::Link link(world_with(readings, 1), testing_link::fast_timings(), false);
    ::_exit(monitors::sync_device(link, kBleId) ? 0 : 1);
}

/// Runs round `round` in a child process, killed after `kill_after` unless it has ended by then.
void run_and_kill(int round, std::chrono::microseconds kill_after) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child never comes back from this call, so everything below runs in the parent only.
    if (child == 0) sync_in_child(round);
    // A pidfd becomes readable when its process ends, which turns ppoll into a wait for the child
    // with a time limit.
    const int exited = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    ASSERT_GE(exited, 0);
    pollfd wait_for_exit{exited, POLLIN, 0};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kill_after);
    // Splits the limit into whole seconds and the rest in nanoseconds: 1,500,000 µs becomes 1 s
    // and 500,000,000 ns.
    const timespec timeout{seconds.count(), std::chrono::nanoseconds(kill_after - seconds).count()};
    // Zero means the time ran out with the child still alive. SIGKILL can't be caught, so the
    // child gets no chance to tidy up.
    if (::ppoll(&wait_for_exit, 1, &timeout, nullptr) == 0) ::kill(child, SIGKILL);
    ::close(exited);
    int status = 0;
    // Reaps the child and blocks until it is really gone, so the parent doesn't open the store
    // while the child may still be writing. The status is not examined, as both a kill and a
    // normal exit are expected.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
}

// Returns SQLite's verdict, "ok" for a whole store. A statement that can't be prepared or gives no
// row yields a text that can't be mistaken for that.
std::string integrity(db::Connection& connection) {
    auto check = db::Statement::prepare(connection, "PRAGMA integrity_check", "check");
    if (!check || !*check->step("check")) return "<failed>";
    return check->text(0);
}

// Sets up one store shared by all rounds, times a full run, kills fifty more at random moments,
// and then compares the readings with the run records. The store is not reset in between, so
// damage from an early kill would carry through to the final checks.
TEST(SyncCrash, KilledRunsLeaveAWholeStoreAndAllOrNothingOfTheirReadings) {
    testing_db::TempHome home;
    ASSERT_TRUE(db::ensure_app_db());
    ASSERT_TRUE(monitor_store::upsert_paired_device(kBleId, "BLEsmart_AA", "HEM-7600T", kKeyHex,
                                                    monitor_store::MonitorProtocol::omron));
    {
        auto connection = testing_db::open_seeded_store();
        const auto person = testing_db::add_person(connection, "Ann");
        testing_db::add_device(connection, person, "BLEsmart_AA", std::string("Cuff"));
    }
    // Forking is safe here: no thread has started yet, and no connection is open.

    // One undisturbed run sets the window that the kills are spread over.
    const auto started = std::chrono::steady_clock::now();
    // The limit is far above what a run should need, so this child is expected to finish by
    // itself. The time measured includes forking and reaping, as it does for the later rounds.
    run_and_kill(0, 120s);
    const auto whole_run =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

    const unsigned seed = std::random_device{}();
    // A failure prints the seed and the run length, and both are needed to work out the kill
    // points again.
    SCOPED_TRACE(fmt::format("seed {}, whole run {} ms", seed, whole_run.count() / 1000));
    std::mt19937 random(seed);
    // The range reaches a quarter past a whole run: for 400 ms it is 0 to 500 ms, so about a fifth
    // of the draws leave enough time to finish.
    std::uniform_int_distribution<std::int64_t> kill_point(0, whole_run.count() * 5 / 4);
    for (int round = 1; round <= kRuns; ++round) {
        run_and_kill(round, std::chrono::microseconds(kill_point(random)));
        ASSERT_TRUE(db::ensure_app_db()) << "round " << round;
        auto connection = testing_db::open_seeded_store();
        // A killed child can't close its own run, so that must have happened by the time the store
        // is open again. Checking every round ties a leftover to the kill that caused it.
        ASSERT_EQ(query_integer(connection, "SELECT COUNT(*) FROM sync_runs WHERE overall_status = 'running'"), 0)
            << "round " << round << ": a dead process's run is still open";
    }

    auto connection = testing_db::open_seeded_store();
    EXPECT_EQ(integrity(connection), "ok");
    int complete = 0;
    for (int round = 0; round <= kRuns; ++round) {
        const auto stored = query_integer(
            connection, "SELECT COUNT(*) FROM readings WHERE substr(taken_at, 1, 10) = '" + day_of(round) + "'");
        // Anything from 1 to 19 would mean that part of a run was stored. Each full set then adds
        // one to complete.
        EXPECT_TRUE(stored == 0 || stored == kReadingsPerRun) << "round " << round << " stored " << stored;
        complete += stored == kReadingsPerRun;
    }
    // Readings and the success mark must arrive together: a kill between the two would make these
    // counts differ.
    EXPECT_EQ(query_integer(connection,
                            "SELECT COUNT(*) FROM sync_runs r JOIN sync_run_devices d ON "
                            "d.sync_run_id = r.id WHERE r.overall_status = 'success' AND "
                            "d.status = 'success' AND r.new_readings_count = " +
                                std::to_string(kReadingsPerRun)),
              complete)
        << "every complete set of readings has its successful run, and no run succeeded without them";
    // Without the condition on the reading count the total must stay the same, so no successful
    // run claims a different number.
    EXPECT_EQ(query_integer(connection, "SELECT COUNT(*) FROM sync_runs WHERE overall_status = 'success'"), complete);
    // A run that did not succeed must not claim new readings. SUM over no rows is NULL, which
    // COALESCE turns into 0.
    EXPECT_EQ(query_integer(connection,
                            "SELECT COALESCE(SUM(new_readings_count), 0) FROM sync_runs "
                            "WHERE overall_status <> 'success'"),
              0);
    // Guards against an empty proof: if every kill fell before or after the run, the checks above
    // would pass without testing anything.
    EXPECT_GT(query_integer(connection, "SELECT COUNT(*) FROM sync_run_devices WHERE error_code = '" +
                                            std::string(db::kInterruptedRunCode) + "' AND error_step = '" +
                                            db::kInterruptedRunStep + "'"),
              0)
        << "no kill landed inside a run";
    RecordProperty("complete_runs", complete);

    // The store works on: a sync in this process stores its readings.
    monitor_link::Link link(world_with({testing_link::slot("2024-07-12T14:30:30", 120, 80, 60)}, 0),
                            testing_link::fast_timings(), false);
    // The 2024 reading lies outside the days used by the rounds, so it can't be taken for a
    // duplicate and must count as one new reading.
    const auto after = monitors::sync_device(link, kBleId);
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(after->new_readings, 1u);
}

}  // namespace
