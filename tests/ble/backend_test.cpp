/*
 * Checks how the environment picks the Bluetooth backend and what a scenario file does to the
 * simulator. Each test starts with the simulator selected and no scenario, may change either
 * variable, and then asks for a central; a dynamic cast to the simulated world tells which kind
 * came back. The variables belong to the whole process, so they are cleared after each test.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ble/backend.h"
#include "ble/sim/world.h"
#include "support/temp_dir.h"

namespace ble {
namespace {

class BackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("MORAVELLE_BLE_BACKEND", "sim", 1);
        ::unsetenv("MORAVELLE_SIM_SCENARIO");
    }
    void TearDown() override {
        ::unsetenv("MORAVELLE_BLE_BACKEND");
        ::unsetenv("MORAVELLE_SIM_SCENARIO");
    }
    testing_support::TempDir dir;
};

TEST_F(BackendTest, SimWithoutScenarioHasNoMonitors) {
    auto central = central_from_environment();
    auto world = std::dynamic_pointer_cast<sim::World>(central);
    ASSERT_TRUE(world);
    EXPECT_TRUE(world->monitors().empty());
    EXPECT_TRUE(central->adapters()->front()->peripherals()->empty());
}

TEST_F(BackendTest, SimLoadsTheScenario) {
    // The temporary stream is destroyed at the end of the statement, so the file is written out
    // and closed before it is loaded.
    std::ofstream(dir / "ok.json") << R"({"monitors": [{"ble_id": "AA", "name": "BLEsmart_1"}]})";
    ::setenv("MORAVELLE_SIM_SCENARIO", (dir / "ok.json").c_str(), 1);
    auto central = central_from_environment();
    const auto adapters = central->adapters();
    ASSERT_TRUE(adapters) << adapters.error().message;
    auto peripherals = adapters->front()->peripherals().value();
    ASSERT_EQ(peripherals.size(), 1u);
    EXPECT_EQ(peripherals[0]->id(), "AA");
}

// The bad value is the text "x" as the first monitor's rssi. Making the central does not report
// it; listing the adapters does, with the path of the field in the message.
TEST_F(BackendTest, InvalidScenarioGivesACentralThatFailsWithTheReason) {
    std::ofstream(dir / "bad.json") << R"({"monitors": [{"ble_id": "AA", "rssi": "x"}]})";
    ::setenv("MORAVELLE_SIM_SCENARIO", (dir / "bad.json").c_str(), 1);
    auto central = central_from_environment();
    EXPECT_FALSE(std::dynamic_pointer_cast<sim::World>(central));
    const auto adapters = central->adapters();
    ASSERT_FALSE(adapters);
    EXPECT_NE(adapters.error().message.find("monitors[0].rssi"), std::string::npos) << adapters.error().message;
}

TEST_F(BackendTest, AnythingElseIsNotTheSimulator) {
    ::setenv("MORAVELLE_BLE_BACKEND", "bluez", 1);
    EXPECT_FALSE(std::dynamic_pointer_cast<sim::World>(central_from_environment()));
}

}  // namespace
}  // namespace ble
