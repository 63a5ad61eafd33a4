/*
 * Calls the scan and characteristic dump commands by name, with JSON arguments, and checks the
 * replies. Monitors added to the simulated world are what the commands find, so each one is added
 * before the call that expects it. Failures come back as texts in the result.
 */
#include <gtest/gtest.h>

#include "lib/dispatcher.h"
#include "support/sim_link_fixture.h"

namespace {

using testing_link::SimLinkTest;

class MonitorCommandsTest : public SimLinkTest {
protected:
    // This initializer runs right after the base constructor, so link_ must be set by then and not
    // first in SetUp. The dispatcher gets a raw pointer, so a test that replaces link_ would leave
    // it dangling.
    lib::Dispatcher dispatcher_{lib::Services{.link = link_.get(), .save_dialog = nullptr}, 2};
};

TEST_F(MonitorCommandsTest, ScanAnswersWithAnArrayOfScannedDevices) {
    EXPECT_EQ(dispatcher_.call("scan_omron_devices", nlohmann::json::object()), nlohmann::ordered_json::array());
    add_monitor("M1", [](ble::sim::MonitorConfig& c) { c.rssi = -42; });
    const auto result = dispatcher_.call("scan_omron_devices", nlohmann::json::object());
    ASSERT_TRUE(result) << result.error();
    // Comparing the dumped text also pins the order of the keys, which a comparison of JSON
    // objects might not.
    EXPECT_EQ(result->dump(), R"([{"name":"BLEsmart_0000ABCD","device_identifier":"BLEsmart_0000ABCD",)"
                              R"("ble_id":"M1","rssi":-42,"is_paired":false,"last_seen_at":null,"protocol":"omron"}])");
}

TEST_F(MonitorCommandsTest, DumpTakesTheBleIdAndPassesErrorsThrough) {
    add_monitor("M1");
    const auto dump = dispatcher_.call("omron_debug_dump_chars", {{"bleId", "M1"}});
    ASSERT_TRUE(dump) << dump.error();
    EXPECT_EQ((*dump)["ble_id"], "M1");
    EXPECT_EQ((*dump)["services"].size(), 3U);

    const auto missing = dispatcher_.call("omron_debug_dump_chars", {{"bleId", "NOPE"}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Device 'NOPE' not found. Make sure it is in range and advertising.");

    const auto no_id = dispatcher_.call("omron_debug_dump_chars", nlohmann::json::object());
    ASSERT_FALSE(no_id);
    EXPECT_NE(no_id.error().find("bleId"), std::string::npos) << no_id.error();
}

}  // namespace
