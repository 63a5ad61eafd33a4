/*
 * Tests setting a monitor's clock and the local time fields that are written to it. The clock
 * tests pair a simulated monitor without binding it to a person, call monitors::sync_device_time
 * and inspect the clock block, the recorded writes and the pairing row. The local time test
 * changes the time zone of the whole process and must restore it for the tests that follow.
 */
#include <chrono>
#include <ctime>

#include <gtest/gtest.h>

#include "monitors/clock.h"
#include "omron/clock/clock_sync.h"
#include "omron/pairing/pairing.h"
#include "omron/protocol/pairing_key.h"
#include "support/sim_link_fixture.h"

namespace {

using testing_link::SimLinkTest;

class ClockSyncTest : public SimLinkTest {
protected:
    // Adds a monitor and its pairing row with the same key on both sides. The change is applied
    // last, so a test can override the key and the clock set here.
    std::shared_ptr<ble::sim::Monitor> paired_monitor(
        const std::function<void(ble::sim::MonitorConfig&)>& change = {}) {
        // Paired but bound to nobody: setting the clock needs no person.
        auto key = omron::protocol::parse_hex_key(kKeyHex);
        auto monitor = add_monitor("AA:01", [&](auto& c) {
            c.key = *key;
            // Bytes 2 to 7 are month, year, hour, day, second and minute, so this is 2024-01-01
            // 08:00:00. Byte 9 is the sum of the first eight: 90 + 1 + 1 + 24 + 8 + 1 = 125 =
            // 0x7D.
            c.clock = {0x5A, 0x01, 0x01, 0x18, 0x08, 0x01, 0x00, 0x00, 0x00, 0x7D};
            if (change) change(c);
        });
        // An ASSERT would not compile here, since it returns without a value and this function
        // returns the monitor.
        EXPECT_TRUE(monitor_store::upsert_paired_device("AA:01", "BLEsmart_AA01", "HEM-7600T", kKeyHex,
                                                        monitor_store::MonitorProtocol::omron));
        auto connection = database();
        // Clears the time so that a value found later must come from the clock sync.
        testing_db::exec(connection, "UPDATE omron_paired_devices SET last_seen_at = NULL");
        return monitor;
    }
    // Looks for an eight-byte write with 0x0F as its second byte anywhere in the log. It does not
    // show that this was the last write.
    bool end_transmission_sent(const ble::sim::Monitor& monitor) {
        for (const auto& write : monitor.writes())
            if (write.value.size() == 8 && write.value[1] == 0x0F) return true;
        return false;
    }
};

class LocalTimeTest : public ::testing::Test {
protected:
    ~LocalTimeTest() override {
        testing_db::set_env("TZ", saved_);
        tzset();
    }
    void use_zone(const char* zone) {
        testing_db::set_env("TZ", zone);
        tzset();
    }
    // Taken when the fixture is built, before use_zone() changes anything. The value is copied
    // because the text behind getenv() may change with the environment.
    std::optional<std::string> saved_ =
        std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

TEST_F(LocalTimeTest, FieldsFollowTheTimeZoneInClockBlockOrder) {
    // The second may turn between reading the fields and reading the reference time. Such a try is
    // repeated, up to three in all.
    for (int tries = 0; tries < 3; ++tries) {
        use_zone("UTC0");
        auto utc = omron::local_time_components();
        // Read as SQLite reads "now": time() takes the kernel's coarse clock, which can still
        // show the old second for a tick after the precise one turned.
        const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        // POSIX zone texts count westward, so the minus sign means ahead of UTC. At 15:00 UTC the
        // hour here is (15 + 14) % 24 = 5.
        use_zone("XYZ-14");  // UTC+14
        auto ahead = omron::local_time_components();
        ASSERT_TRUE(utc && ahead);
        std::tm expected{};
        gmtime_r(&now, &expected);
        if ((*utc)[4] != expected.tm_sec) continue;  // the second turned between the calls
        EXPECT_EQ((*utc)[0], expected.tm_mon + 1);
        // tm_year counts from 1900 and the block from 2000, so 124 becomes 24.
        EXPECT_EQ((*utc)[1], expected.tm_year + 1900 - 2000);
        EXPECT_EQ((*utc)[2], expected.tm_hour);
        EXPECT_EQ((*utc)[3], expected.tm_mday);
        EXPECT_EQ((*utc)[5], expected.tm_min);
        EXPECT_EQ((*ahead)[2], (expected.tm_hour + 14) % 24);
        return;
    }
    FAIL() << "clock kept turning";
}

TEST_F(ClockSyncTest, WritesTheTimeIntoTheMonitorsClockBlock) {
    auto monitor = paired_monitor();
    auto before = omron::local_time_components();
    auto result = monitors::sync_device_time(*link_, "AA:01");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, "Device clock synced with current system time.");

    const auto clock = monitor->state().clock;
    EXPECT_EQ(clock[0], 0x5A);
    EXPECT_EQ(clock[1], 0x01);
    // Only month and year are compared with the time taken beforehand, since the smaller fields
    // may move on while the sync runs.
    EXPECT_EQ(clock[2], (*before)[0]);
    EXPECT_EQ(clock[3], (*before)[1]);
    EXPECT_EQ(clock[8], 0x00);
    unsigned sum = 0;
    for (std::size_t i = 0; i < 8; ++i) sum += clock[i];
    EXPECT_EQ(clock[9], sum & 0xFF);
    EXPECT_TRUE(end_transmission_sent(*monitor));
    EXPECT_FALSE(monitor->connected());
    EXPECT_EQ(count("SELECT COUNT(*) FROM omron_paired_devices WHERE last_seen_at IS NOT NULL"), 1);
}

TEST_F(ClockSyncTest, AcknowledgementIsCheckedForCodeThenAddress) {
    struct Case {
        // The length in the answer also covers itself and the checksum: six bytes here are sent as
        // 08, two as 04. An answer too short to hold an address is reported as an address
        // mismatch.
        ble::Bytes ack;  // after the length byte, without the checksum
        std::string error_prefix;
    };
    const std::vector<Case> cases = {
        {{0x81, 0xC0, 0x02, 0x9B, 0x00, 0x00},
         "Time write ack address mismatch (expected 0x029a, resp=[08, 81, c0, 02, 9b"},
        {{0x81, 0xC0}, "Time write ack address mismatch (expected 0x029a, resp=[04, 81, c0, "},
        {{0x81, 0xCF, 0x02, 0x9A, 0x00, 0x00}, "Time write rejected: [08, 81, cf, 02, 9a"},
    };
    auto monitor = paired_monitor();
    for (const Case& c : cases) {
        monitor->update([&](auto& config) { config.faults.time_write_ack = c.ack; });
        auto result = monitors::sync_device_time(*link_, "AA:01");
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().starts_with(c.error_prefix)) << result.error();
        EXPECT_FALSE(monitor->connected());
    }
    // None of the refused writes may count as having seen the monitor.
    EXPECT_EQ(count("SELECT COUNT(*) FROM omron_paired_devices WHERE last_seen_at IS NOT NULL"), 0);
}

// Here a single rejected start is final, whereas reading records tries again after an end
// transmission. Byte 9 still holds the initial checksum, so the clock was not touched.
TEST_F(ClockSyncTest, RejectedStartStillEndsTheTransmission) {
    auto monitor = paired_monitor([](auto& c) { c.faults.reject_start_tx = 1; });
    auto result = monitors::sync_device_time(*link_, "AA:01");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Start transmission rejected: [08, 80, 01, ")) << result.error();
    EXPECT_TRUE(end_transmission_sent(*monitor));
    EXPECT_FALSE(monitor->connected());
    EXPECT_EQ(monitor->state().clock[9], 0x7D);
}

}  // namespace
