/*
 * Scans for simulated monitors and checks which are listed, in what order, and how the scan works
 * with the table of paired monitors. A test first fills the simulated world with advertisers and,
 * where needed, the table with pairing rows, then runs a scan and compares the list, the log and
 * the database. The fixture's scan helper listens for 150 ms; tests that change a name midway or
 * end the event stream call the scan directly with a longer limit.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/schema.h"
#include "monitor_link/handle_cache.h"
#include "monitor_link/last_seen_cache.h"
#include "monitors/scan.h"
#include "support/sim_link_fixture.h"

namespace {

using namespace std::chrono_literals;
using testing_link::SimLinkTest;

class ScanTest : public SimLinkTest {
protected:
    // A missing name and an empty one are separate cases: monitor 04 advertises none, U1 an empty
    // string. The default strength of -60 reappears in the expected JSON.
    void add_named(const std::string& id, std::optional<std::string> name, std::int16_t rssi = -60) {
        add_monitor(id, [&](ble::sim::MonitorConfig& c) {
            c.name = std::move(name);
            c.rssi = rssi;
        });
    }

    // last_seen_at is pasted in as raw SQL, so callers pass either NULL or a time stamp with its
    // own single quotes. The two ids are quoted here. The schema is ensured first because the
    // insert needs the table.
    void add_pairing(const std::string& ble_id, const std::string& identifier, const char* last_seen_at,
                     bool disabled) {
        auto connection = database();
        ASSERT_TRUE(db::ensure_monitor_schema(connection));
        testing_db::exec(connection,
                         "INSERT INTO omron_paired_devices (ble_id, device_identifier, model, pairing_key, "
                         "last_seen_at, is_disabled) VALUES ('" +
                             ble_id + "', '" + identifier + "', 'HEM', 'k', " + last_seen_at + ", " +
                             (disabled ? "1" : "0") + ")");
    }

    // A failed scan is recorded as a test failure and returned as an empty list, so callers must
    // check the size before indexing.
    std::vector<monitors::ScannedDevice> scan() {
        auto devices = monitors::scan_devices(*link_, 150ms);
        EXPECT_TRUE(devices) << devices.error();
        return devices.value_or(std::vector<monitors::ScannedDevice>{});
    }
};

std::vector<std::string> names_of(const std::vector<monitors::ScannedDevice>& devices) {
    std::vector<std::string> names;
    names.reserve(devices.size());
    for (const auto& d : devices) names.push_back(d.name);
    return names;
}

// Six of nine are listed. BP7450 qualifies but "bp lower case" does not, so that prefix depends on
// case, whereas OMRON and omron both pass, as do BLEsmart and BLESmart.
TEST_F(ScanTest, IncludesOmronNamesSortedCaseInsensitively) {
    add_named("01", "beta BLEsmart_1");
    add_named("02", "Alpha HEM-7600T");
    add_named("03", "bp lower case");
    add_named("04", std::nullopt);
    add_named("05", "OMRON x");
    add_named("06", "BP7450");
    add_named("07", "Ébène BLESmart_2");
    add_named("08", "éclair omron");
    add_named("09", "Thermometer");

    const auto devices = scan();
    // Full Unicode lower-casing puts "Ébène" beside "éclair", after the ASCII names.
    EXPECT_EQ(names_of(devices), (std::vector<std::string>{"Alpha HEM-7600T", "beta BLEsmart_1", "BP7450", "OMRON x",
                                                           "Ébène BLESmart_2", "éclair omron"}));
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(monitors::to_json(devices[0]).dump(),
              R"({"name":"Alpha HEM-7600T","device_identifier":"Alpha HEM-7600T","ble_id":"02","rssi":-60,)"
              R"("is_paired":false,"last_seen_at":null,"protocol":"omron"})");
    EXPECT_EQ(lines_with("BLE scan discovered id=09 name='Thermometer' -> excluded").size(), 1U);
    EXPECT_EQ(lines_with("BLE scan discovered id=02 name='Alpha HEM-7600T' -> included").size(), 1U);
    // Every advertiser heard is remembered, Omron or not; included ones are cached.
    EXPECT_TRUE(monitor_link::last_seen_snapshot(*link_, "09").age_ms);
    EXPECT_TRUE(monitor_link::cached_peripheral_handle(*link_, "02"));
    EXPECT_FALSE(monitor_link::cached_peripheral_handle(*link_, "09"));
}

// Lower-cased, "bp same" is a prefix of "bp same hem", so A1 sorts last although its id is the
// lowest. B2 and C3 compare equal and keep the order in which they were added.
TEST_F(ScanTest, EqualNamesKeepTheOrderFound) {
    add_named("B2", "BP same");
    add_named("A1", "bp SAME HEM");
    add_named("C3", "BP same");
    const auto devices = scan();
    ASSERT_EQ(devices.size(), 3U);
    EXPECT_EQ(devices[0].ble_id, "B2");
    EXPECT_EQ(devices[1].ble_id, "C3");
    EXPECT_EQ(devices[2].ble_id, "A1");
}

TEST_F(ScanTest, ExcludedMonitorIsIncludedOnceItsNameQualifies) {
    auto monitor = add_monitor("0A", [](ble::sim::MonitorConfig& c) {
        c.name = std::nullopt;
        c.rssi = -80;
    });
    // Renamed once the scan has turned it away, with the scan long enough to hear it again.
    std::thread rename([&] {
        // Waits for the exclusion to reach the log before renaming, which proves the scan judged
        // the unnamed monitor first. The ten-second limit keeps the thread from spinning forever
        // if that line never appears.
        const auto give_up = ble::Clock::now() + 10s;
        while (lines_with("id=0A name='' -> excluded").empty() && ble::Clock::now() < give_up)
            std::this_thread::sleep_for(1ms);
        monitor->update([](ble::sim::MonitorConfig& c) {
            c.name = "BLEsmart_0A";
            c.rssi = -51;
        });
    });
    auto scanned = monitors::scan_devices(*link_, 2s);
    // Must come before the assertions: a fatal one returns from the test, and destroying a thread
    // that is still joinable ends the whole program.
    rename.join();
    ASSERT_TRUE(scanned) << scanned.error();
    const auto& devices = *scanned;
    ASSERT_EQ(devices.size(), 1U);
    EXPECT_EQ(devices[0].name, "BLEsmart_0A");
    EXPECT_EQ(devices[0].rssi, -51);
    EXPECT_EQ(lines_with("id=0A name='' -> excluded").size(), 1U);
}

// The list must show each row as it was before the scan, so P1 keeps its old time and P2 has none,
// while the table afterwards holds new stamps for both.
TEST_F(ScanTest, PairedMonitorsShowTheirStoredRowAndGetStamped) {
    add_named("P1", "BLEsmart_P1");
    add_named("P2", "BLEsmart_P2");
    add_named("U1", "");
    add_named("U2", "BPX");
    add_pairing("P1", "Kitchen monitor", "'2024-01-02T03:04:05Z'", false);
    add_pairing("P2", "Old monitor", "NULL", true);

    const auto devices = scan();
    ASSERT_EQ(devices.size(), 3U);  // the unnamed one is excluded
    EXPECT_EQ(devices[0].ble_id, "P1");
    EXPECT_EQ(devices[0].device_identifier, "Kitchen monitor");
    EXPECT_TRUE(devices[0].is_paired);
    EXPECT_EQ(devices[0].last_seen_at, "2024-01-02T03:04:05Z");
    EXPECT_EQ(devices[1].ble_id, "P2");
    EXPECT_TRUE(devices[1].is_paired);  // disabled rows count as paired
    EXPECT_FALSE(devices[1].last_seen_at);
    EXPECT_EQ(devices[2].device_identifier, "BPX");

    // In LIKE an underscore matches exactly one character, so the pattern checks the shape of the
    // stamp. Ruling out NULL and P1's old value means both rows must have been rewritten, the
    // disabled one included.
    EXPECT_EQ(count("SELECT COUNT(*) FROM omron_paired_devices WHERE last_seen_at IS NOT NULL "
                    "AND last_seen_at <> '2024-01-02T03:04:05Z' AND last_seen_at LIKE '____-__-__T__:__:__Z'"),
              2);
}

TEST_F(ScanTest, WithoutDatabaseNothingIsPaired) {
    add_named("P1", "BLEsmart_P1");
    // SQLite's -wal and -shm files go together with the database, so nothing of the old store is
    // left. The scan must then neither fail nor create a new one.
    for (const auto& path : {home_.database(), std::filesystem::path(home_.database().string() + "-wal"),
                             std::filesystem::path(home_.database().string() + "-shm")})
        std::filesystem::remove(path);
    const auto devices = scan();
    ASSERT_EQ(devices.size(), 1U);
    EXPECT_FALSE(devices[0].is_paired);
    EXPECT_FALSE(devices[0].last_seen_at);
    EXPECT_FALSE(std::filesystem::exists(home_.database()));
}

TEST_F(ScanTest, EndsEarlyWhenTheEventStreamEnds) {
    // The dead adapter ends the event stream, so P1 is never heard. The scan must return an empty
    // list well before its 20 seconds are up, not report an error.
    world_->make_dead_adapters(1);
    add_named("P1", "BLEsmart_P1");
    const auto started = ble::Clock::now();
    auto devices = monitors::scan_devices(*link_, 20s);
    ASSERT_TRUE(devices);
    EXPECT_TRUE(devices->empty());
    EXPECT_LT(ble::Clock::now() - started, 10s);
}

}  // namespace
