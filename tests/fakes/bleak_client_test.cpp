// Debian's bleak, a BlueZ client written by others, against the BlueZ-shaped monitor: proof
// that the fake speaks BlueZ the way real clients expect, not only the way ours does.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ble/sim/gatt_layout.h"
#include "ble/sim/scenario.h"
#include "ble/sim/world.h"
#include "fake_bluez.h"
#include "private_bus.h"

namespace ble::bluez::testing {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kAddress = "F4:CA:E5:00:AB:CD";

struct Run {
    int status;
    std::string output;
};

Run run(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");  // NOLINT(bugprone-command-processor): the test's own command
    if (pipe == nullptr) return {-1, "cannot run " + command};
    std::string output;
    std::array<char, 512> chunk{};
    while (fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) output += chunk.data();
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

/// Debian's bleak and a private bus for it, or the reason the test cannot run.
class BleakClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (run(std::string(kPython) + " -c 'import bleak'").status != 0)
            GTEST_SKIP() << "Debian's python3-bleak is not installed (scripts/setup.sh installs it)";
        std::string why_not;
        bus_ = PrivateBus::start(why_not);
        if (!bus_) GTEST_SKIP() << "no private D-Bus: " << why_not;
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->address().c_str(), 1);
    }
    void TearDown() override { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }

    std::unique_ptr<PrivateBus> bus_;
};

TEST_F(BleakClientTest, BleakReadsTheSettingsBlockWithAValidChecksum) {
    sim::MonitorConfig config;
    config.ble_id = kAddress;
    config.name = "BLEsmart_0000ABCD";
    config.key = sim::Key{};
    config.key->fill(0x5a);
    config.user1[0] = sim::Slot{0x0c, 0x18, 0x61, 0x2e, 0x07, 0x0c, 0x3c, 0x78, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    auto world = sim::World::create({config}, {.advertise_interval = std::chrono::milliseconds(20)});
    FakeBluez fake;
    fake.serve(world);

    const auto client =
        run(std::string(kPython) + " " + MORAVELLE_BLEAK_CLIENT + " " + kAddress + " 5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a");
    ASSERT_EQ(client.status, 0) << client.output;
    // The settings block: length, 81 00, address 02 60, 56 data bytes (unread count of user 1
    // at data byte 4), 00, checksum; the client already checked the checksum.
    const auto line = client.output.find("settings 40 81 00 02 60 38");
    ASSERT_NE(line, std::string::npos) << client.output;
    EXPECT_EQ(client.output.substr(line + 9 + 6 * 3, 14), "00 00 00 00 01") << client.output;

    const auto writes = world->monitor(kAddress)->writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].characteristic, sim::gatt::kUnlock);
    EXPECT_EQ(writes[2].value, (Bytes{0x08, 0x01, 0x00, 0x02, 0x60, 0x38, 0x00, 0x53}));
}

TEST_F(BleakClientTest, BleakReadsAStandardMonitorsStoredMeasurements) {
    sim::MonitorConfig config;
    config.ble_id = kAddress;
    config.name = "BPM-2B";
    const auto applied = sim::apply_monitor_json(
        {{"standard",
          {{"model_number", "BPM-2B"},
           {"features", 0x0104},
           {"bonded", true},
           {"measurements",
            {{{"taken_at", "2026-12-01T07:30:00"}, {"systolic", 128}, {"diastolic", 82}, {"pulse", 64}},
             {{"unit", "kPa"}, {"systolic", 16.0}, {"diastolic", 10.7}}}}}}},
        config, "monitor");
    ASSERT_TRUE(applied) << applied.error();
    auto world = sim::World::create({config}, {.advertise_interval = std::chrono::milliseconds(20)});
    FakeBluez fake;
    fake.serve(world);

    const auto client = run(std::string(kPython) + " " + MORAVELLE_BLEAK_MEASUREMENTS + " " + kAddress);
    ASSERT_EQ(client.status, 0) << client.output;
    // Flags (time stamp, pulse), 128, 82, mean NaN, 2026-12-01 07:30:00, pulse 64; then kPa
    // without either: 16 and 107 at exponent -1.
    EXPECT_EQ(client.output,
              "model BPM-2B\n"
              "features 04 01\n"
              "measurement 06 80 00 52 00 ff 07 ea 07 0c 01 07 1e 00 40 00\n"
              "measurement 01 10 00 6b f0 ff 07\n");
}

}  // namespace
}  // namespace ble::bluez::testing
