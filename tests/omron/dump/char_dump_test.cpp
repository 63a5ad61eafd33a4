/*
 * Tests the dump of a monitor's services and characteristics, and the optional pairing probe that
 * runs with it. A test describes a simulated monitor, calls omron::debug_dump_chars and checks the
 * returned structure, its JSON form or the log lines written on the way. The probe is controlled
 * by an environment variable that ProbeSwitch sets for the length of a scope. A probe that has no
 * unlock characteristic to use is skipped, but one that cannot subscribe to it fails the whole
 * dump.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ble/assigned_uuids.h"
#include "ble/sim/gatt_layout.h"
#include "db/temp_home.h"
#include "monitor_link/link.h"
#include "omron/dump/char_dump.h"
#include "support/sim_link_fixture.h"

namespace {

using testing_link::SimLinkTest;

/// Sets OMRON_DEBUG_PAIR_PROBE for one test and unsets it afterwards.
class ProbeSwitch {
public:
    // Create the switch before calling the dump, because the variable is looked up when the dump
    // runs.
    explicit ProbeSwitch(const std::optional<std::string>& value) { testing_db::set_env(kName, value); }
    ~ProbeSwitch() { testing_db::set_env(kName, std::nullopt); }

private:
    static constexpr const char* kName = "OMRON_DEBUG_PAIR_PROBE";
};

// The accepted words match in any case, but surrounding spaces are not trimmed, so " yes" and
// "true " leave the probe off. The value changes within one process, so a cached answer would fail
// here.
TEST(PairingProbeSwitch, ReadOnEveryUse) {
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {std::nullopt, false}, {"1", true},  {"on", true}, {"TRUE", true},   {"Yes", true},
        {" yes", false},       {"2", false}, {"", false},  {"true ", false},
    };
    for (const auto& [value, on] : cases) {
        // Lives for one round of the loop, so the variable is unset again before the next case.
        // That is what makes the case without a value a real one.
        ProbeSwitch probe(value);
        EXPECT_EQ(monitor_link::pairing_probe_enabled(), on) << value.value_or("<unset>");
    }
}

class CharDumpTest : public SimLinkTest {};

TEST_F(CharDumpTest, DumpsServicesAndCharacteristicsInUuidOrder) {
    // Without any property flags the characteristic must still be listed, as "none" in the JSON
    // and as NONE in the log.
    add_monitor("M1", [](ble::sim::MonitorConfig& c) { c.quirks.unlock_properties = 0; });
    auto dump = omron::debug_dump_chars(*link_, "M1");
    ASSERT_TRUE(dump) << dump.error();
    const auto json = omron::to_json(*dump);
    EXPECT_EQ(json["ble_id"], "M1");
    std::vector<std::string> services;
    for (const auto& service : json["services"]) services.push_back(service["uuid"]);
    EXPECT_EQ(services, (std::vector<std::string>{std::string(ble::assigned::generic_access_service),
                                                  std::string(ble::assigned::device_information_service),
                                                  std::string(ble::sim::gatt::kVendorService)}));
    // The vendor service comes last of the three in UUID order, which makes its index 2.
    const auto& vendor = json["services"][2];
    // The first key is the one inserted first. A JSON object with sorted keys would start with
    // "characteristics" instead.
    EXPECT_EQ(vendor.begin().key(), "uuid");
    EXPECT_EQ(vendor["primary"], true);
    std::vector<std::string> uuids;
    for (const auto& c : vendor["characteristics"]) uuids.push_back(c["uuid"]);
    // The sorted order comes from the dump itself, as the test collects the UUIDs just as they are
    // listed.
    EXPECT_TRUE(std::ranges::is_sorted(uuids));
    ASSERT_EQ(uuids.size(), 6U);
    for (const auto& c : vendor["characteristics"]) {
        EXPECT_EQ(c["service_uuid"], ble::sim::gatt::kVendorService);
        if (c["uuid"] == ble::sim::gatt::kUnlock) {
            EXPECT_EQ(c["properties"], nlohmann::json::array({"none"}));
        }
        if (c["uuid"] == ble::sim::gatt::kTx) {
            // The names have a fixed order, with write_without_response before write, and the
            // array comparison depends on it.
            EXPECT_EQ(c["properties"], nlohmann::json::array({"write_without_response", "write"}));
        }
    }
    EXPECT_EQ(lines_with("debug_dump service " + std::string(ble::sim::gatt::kVendorService) + " primary=true chars=6")
                  .size(),
              1U);
    EXPECT_EQ(lines_with("debug_dump char " + std::string(ble::sim::gatt::kUnlock) +
                         " service=" + std::string(ble::sim::gatt::kVendorService) + " props=NONE")
                  .size(),
              1U);
    // The switch is not set in this test, so the log may not mention the probe at all, not even as
    // skipped.
    EXPECT_TRUE(lines_with("pair_probe").empty());
}

// The unlock characteristic offers both kinds of write and the monitor is in pairing mode, so the
// probe makes two attempts, first with and then without response. The logged answer 82 00 belongs
// to the first.
TEST_F(CharDumpTest, ProbeAsksForPairingModeWithEachWriteType) {
    ProbeSwitch probe("yes");
    auto monitor = add_monitor("M1", [](ble::sim::MonitorConfig& c) {
        c.pairing_mode = true;
        c.quirks.unlock_properties =
            ble::property::write | ble::property::write_without_response | ble::property::notify;
    });
    auto dump = omron::debug_dump_chars(*link_, "M1");
    ASSERT_TRUE(dump) << dump.error();
    EXPECT_EQ(lines_with("debug_dump state=pair_probe_enabled").size(), 1U);
    EXPECT_EQ(lines_with("debug_dump pair_probe attempt=1 uuid=" + std::string(ble::sim::gatt::kUnlock) +
                         " type=with_response")
                  .size(),
              1U);
    EXPECT_EQ(lines_with("debug_dump pair_probe attempt=2 uuid=" + std::string(ble::sim::gatt::kUnlock) +
                         " type=without_response")
                  .size(),
              1U);
    EXPECT_EQ(lines_with("debug_dump pair_probe response type=with_response payload=82 00").size(), 1U);
    EXPECT_FALSE(monitor->connected());
}

// The missing characteristic costs only the probe. The dump itself still succeeds, and the reason
// is logged.
TEST_F(CharDumpTest, ProbeWithoutUnlockCharacteristicIsSkipped) {
    ProbeSwitch probe("1");
    add_monitor("M1", [](ble::sim::MonitorConfig& c) { c.faults.no_unlock_char = true; });
    auto dump = omron::debug_dump_chars(*link_, "M1");
    ASSERT_TRUE(dump) << dump.error();
    EXPECT_EQ(lines_with("debug_dump pair_probe skipped (unlock characteristic unavailable)").size(), 1U);
}

// Here the unlock characteristic exists but can only be written. The answer to a probe could not
// be received, so the dump returns an error before any attempt is made or an rx channel is
// subscribed, and the connection is closed.
TEST_F(CharDumpTest, ProbeFailsWhenTheUnlockCharacteristicCannotBeSubscribed) {
    ProbeSwitch probe("1");
    auto monitor =
        add_monitor("M1", [](ble::sim::MonitorConfig& c) { c.quirks.unlock_properties = ble::property::write; });
    auto dump = omron::debug_dump_chars(*link_, "M1");
    ASSERT_FALSE(dump);
    EXPECT_EQ(dump.error(), "Characteristic " + std::string(ble::sim::gatt::kUnlock) + " does not notify");
    EXPECT_TRUE(lines_with("pair_probe attempt=").empty());
    EXPECT_TRUE(lines_with("subscribe rx").empty());
    EXPECT_FALSE(monitor->connected());
}

TEST_F(CharDumpTest, AStandardMonitorIsDumpedAndItsProbeSkipped) {
    ProbeSwitch probe("1");
    add_standard_monitor("S1");
    auto dump = omron::debug_dump_chars(*link_, "S1");
    ASSERT_TRUE(dump) << dump.error();
    const auto json = omron::to_json(*dump);
    // The blood pressure service is the fourth in UUID order and the measurement its first
    // characteristic, hence the indexes 3 and 0.
    const auto& measurement = json["services"][3]["characteristics"][0];
    EXPECT_EQ(json["services"][3]["uuid"], ble::assigned::blood_pressure_service);
    EXPECT_EQ(measurement["uuid"], ble::assigned::blood_pressure_measurement);
    EXPECT_EQ(measurement["properties"], nlohmann::json::array({"indicate"}));
    // A standard monitor lacks the vendor's unlock characteristic, so the probe is skipped just as
    // for a monitor that has lost it.
    EXPECT_EQ(lines_with("debug_dump pair_probe skipped (unlock characteristic unavailable)").size(), 1U);
}

// A monitor that does not advertise cannot be found by the scan, so the error is about range and
// advertising and not about the dump.
TEST_F(CharDumpTest, SilentMonitorIsNotFound) {
    add_monitor("M1", [](ble::sim::MonitorConfig& c) { c.advertising = false; });
    auto dump = omron::debug_dump_chars(*link_, "M1");
    ASSERT_FALSE(dump);
    EXPECT_EQ(dump.error(), "Device 'M1' not found. Make sure it is in range and advertising.");
}

}  // namespace
