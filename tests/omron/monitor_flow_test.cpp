/*
 * Plays whole user journeys through the command table: create a profile, pair, bind, sync, set the
 * clock, disable and unbind. Commands go in by name with JSON arguments, and the tests check both
 * the replies and the rows left in the database. The steps of a test build on each other through
 * that database and the simulated monitors, so their order matters. The ok and error helpers run a
 * command and state which outcome is expected.
 */
#include <gtest/gtest.h>

#include "lib/dispatcher.h"
#include "omron/pairing/pairing.h"
#include "omron/protocol/pairing_key.h"
#include "support/sim_link_fixture.h"

namespace {

using nlohmann::json;
using testing_link::SimLinkTest;
using testing_link::slot;

class MonitorFlowTest : public SimLinkTest {
protected:
    // Dumping and parsing again turns the reply into plain json, so comparisons with json literals
    // do not depend on key order. A failed command is reported without ending the test, and the
    // caller then gets a null json.
    json ok(std::string_view command, const json& args = json::object()) {
        auto result = dispatcher_.call(command, args);
        EXPECT_TRUE(result) << command << ": " << (result ? "" : result.error());
        return result ? json::parse(result->dump()) : json();
    }
    // An unexpected success is reported here and gives an empty text, so the caller's comparison
    // with the expected message fails as well.
    std::string error(std::string_view command, const json& args) {
        auto result = dispatcher_.call(command, args);
        EXPECT_FALSE(result) << command;
        return result ? "" : result.error();
    }

    lib::Dispatcher dispatcher_{lib::Services{.link = link_.get(), .save_dialog = nullptr}, 2};
};

TEST_F(MonitorFlowTest, PairBindSyncCardsAndClockThroughTheCommandTable) {
    auto monitor = add_monitor("AA:01", [](auto& c) {
        c.pairing_mode = true;
        // One reading goes into each of the two user memories. The sync below must read both for
        // the one person the monitor is bound to.
        c.user1[0] = slot("2024-07-12T14:30:30", 120, 80, 60);
        c.user2[0] = slot("2024-07-13T08:00:00", 131, 85, 66);
    });
    ok("create_profile", {{"name", "Alice"}});
    // The id is taken from the home cards, where Alice is the first entry because no other profile
    // exists yet.
    const std::int64_t alice = ok("get_home_cards")[0]["person_id"];

    EXPECT_EQ(ok("pair_omron_device", {{"bleId", "AA:01"},
                                       {"deviceIdentifier", "BLEsmart_0000ABCD"},
                                       {"model", "HEM-7600T"},
                                       {"keyHex", nullptr}})["message"],
              "Pairing successful. Key saved.");
    // Pairing alone assigns no owner. The bound person stays null until the bind command below.
    EXPECT_EQ(ok("list_omron_paired_devices")[0]["bound_person_id"], nullptr);
    EXPECT_EQ(ok("bind_omron_device_to_person", {{"bleId", "AA:01"}, {"personId", alice}}),
              (json{{"success", true}, {"message", "Bound 'BLEsmart_0000ABCD' to Alice."}}));
    EXPECT_EQ(ok("list_omron_paired_devices")[0]["bound_person_name"], "Alice");

    EXPECT_EQ(ok("sync_omron_person_device", {{"personId", alice}}),
              (json{{"success", true},
                    {"new_readings", 2},
                    {"message", "Sync complete. 2 records read, 2 new readings inserted."}}));
    const json card = ok("get_home_cards")[0];
    // The newest measurement wins whichever user memory it came from: 13 July from user 2 beats 12
    // July from user 1.
    EXPECT_EQ(card["latest"]["taken_at"], "2024-07-13T08:00:00");
    EXPECT_EQ(card["latest"]["systolic"], 131);
    EXPECT_NE(card["last_sync_success_at"], nullptr);
    // The window of 100000 days, over 270 years, keeps the 2024 readings in range whatever day the
    // test runs.
    EXPECT_EQ(ok("get_person_readings", {{"personId", alice}, {"days", 100000}, {"limit", 10}}).size(), 2u);

    // The clock can be set by person, through the binding, or directly by the monitor's BLE id.
    // Both must end in the same message.
    EXPECT_EQ(ok("sync_omron_person_device_time", {{"personId", alice}})["message"],
              "Device clock synced with current system time.");
    EXPECT_EQ(ok("sync_omron_device_time", {{"bleId", "AA:01"}})["message"],
              "Device clock synced with current system time.");

    EXPECT_EQ(ok("disable_omron_device", {{"bleId", "AA:01"}})["message"], "Disabled 'BLEsmart_0000ABCD'.");
    // Disabling blocks both ways to sync, but with different texts: the direct one names the
    // disabled device, the one by person says that no active device matches the binding.
    EXPECT_EQ(error("sync_omron_device", {{"bleId", "AA:01"}}),
              "Device 'BLEsmart_0000ABCD' is disabled. Enable it first in Devices.");
    EXPECT_EQ(error("sync_omron_person_device", {{"personId", alice}}),
              "No active paired Omron device matches Alice's bound device. Pair/re-pair or enable the device in the "
              "Devices screen.");
    EXPECT_EQ(ok("enable_omron_device", {{"bleId", "AA:01"}})["message"], "Enabled 'BLEsmart_0000ABCD'.");
    EXPECT_EQ(ok("unbind_omron_device", {{"bleId", "AA:01"}})["message"],
              "Removed profile assignment from 'BLEsmart_0000ABCD'. Historical readings were kept.");
    EXPECT_EQ(ok("get_person_readings", {{"personId", alice}, {"days", 100000}, {"limit", 10}}).size(), 2u);
    // Taken before the refused sync, to show that a sync without a bound device leaves no row in
    // sync_runs.
    const auto runs = count("SELECT COUNT(*) FROM sync_runs");
    EXPECT_EQ(error("sync_omron_person_device", {{"personId", alice}}),
              "No device is bound for Alice. Bind one first in the Devices screen.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_runs"), runs);
}

TEST_F(MonitorFlowTest, APersonsSyncReadsEveryMonitorAndNamesTheOneThatFailed) {
    // The maker's monitor at home refuses our key at first; a standard one at the office.
    auto home = add_bound_monitor("AA:01", "Alice", [](auto& c) {
        c.user1[0] = slot("2024-07-12T14:30:30", 120, 80, 60);
        c.user2[0] = slot("2024-07-13T08:00:00", 131, 85, 66);
        // This differs from the key stored when the monitor was bound, so authentication is
        // refused until the test puts the right key back.
        c.key->fill(0x55);
    });
    // The second measurement has no time stamp, so this monitor gives one usable record and one
    // that is skipped.
    add_bound_standard_monitor("BB:02", "Bob",
                               json::array({{{"taken_at", "2026-12-01T07:30:00"}, {"systolic", 128}, {"diastolic", 82}},
                                            {{"systolic", 125}, {"diastolic", 80}}}));
    const std::int64_t alice = home.person_id;
    // The office monitor was bound to Bob. Binding it again moves it to Alice, who now has two
    // monitors.
    ok("bind_omron_device_to_person", {{"bleId", "BB:02"}, {"personId", alice}});

    // One failed monitor does not turn the command into an error. The reply carries success false,
    // names the failed monitor and still counts what the other one delivered.
    EXPECT_EQ(ok("sync_omron_person_device", {{"personId", alice}}),
              (json{{"success", false},
                    {"new_readings", 1},
                    {"message",
                     "Sync incomplete. 'BLEsmart_AA:01' failed: Authentication rejected (response: [81, 0f, 00, 00, "
                     "00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00]). Re-pair the device. 1 of 2 monitors "
                     "synced: 1 records read, 1 new readings inserted. 1 measurement without a usable value or time "
                     "stamp was skipped."}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings WHERE person_id = " + std::to_string(alice)), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_runs WHERE overall_status = 'partial_success'"), 1);
    // The devices screen can tell which monitor synced and which failed.
    for (const json& device : ok("list_omron_paired_devices")) {
        // Only the home monitor failed, so it must have an error and no successful sync, and the
        // office monitor the reverse. Both must show an attempt.
        const bool failed = device["ble_id"] == "AA:01";
        EXPECT_EQ(device["last_sync_success_at"].is_null(), failed) << device.dump();
        EXPECT_EQ(device["last_error_message"].is_null(), !failed) << device.dump();
        EXPECT_FALSE(device["last_sync_attempt_at"].is_null()) << device.dump();
    }

    // With the stored key back in the monitor, the second sync reads 2 records at home and 1 at
    // the office. The office record is already stored, so 3 are read, 2 are new and the table ends
    // with 3 rows.
    home.monitor->update([](auto& c) { c.key = *omron::protocol::parse_hex_key(kKeyHex); });
    EXPECT_EQ(ok("sync_omron_person_device", {{"personId", alice}}),
              (json{{"success", true},
                    {"new_readings", 2},
                    {"message",
                     "Sync complete. 2 monitors: 3 records read, 2 new readings inserted. 1 measurement without a "
                     "usable value or time stamp was skipped."}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings WHERE person_id = " + std::to_string(alice)), 3);
    // A run is counted per sync command and not per monitor: two commands over two monitors leave
    // two rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_runs"), 2);
}

TEST_F(MonitorFlowTest, RefreshTakesAdvertisedNamesOfPairedMonitors) {
    add_monitor("AA:01", [](auto& c) { c.name = "BLEsmart_00001234 [HEM-7600T]"; });
    add_monitor("AA:02", [](auto& c) { c.name = "BLEsmart_00005678"; });
    // Both rows start with labels that differ from what the monitors advertise. The first has a
    // placeholder identifier and model, the second the right identifier but another model.
    ASSERT_TRUE(
        monitor_store::upsert_paired_device("AA:01", "Omron", "Omron", kKeyHex, monitor_store::MonitorProtocol::omron));
    ASSERT_TRUE(monitor_store::upsert_paired_device("AA:02", "BLEsmart_00005678", "HEM-7321T", kKeyHex,
                                                    monitor_store::MonitorProtocol::omron));
    EXPECT_EQ(ok("refresh_omron_paired_device_metadata")["message"], "Refreshed 2 paired device label(s).");
    // The identifier takes the whole advertised name, while the model takes the part before the
    // bracket.
    EXPECT_EQ(count("SELECT COUNT(*) FROM omron_paired_devices WHERE ble_id = 'AA:01' AND device_identifier = "
                    "'BLEsmart_00001234 [HEM-7600T]' AND model = 'BLEsmart_00001234'"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM omron_paired_devices WHERE ble_id = 'AA:02' AND model = "
                    "'BLEsmart_00005678'"),
              1);
    // Rows that already match are not counted, so a second refresh right after the first reports
    // 0.
    EXPECT_EQ(ok("refresh_omron_paired_device_metadata")["message"], "Refreshed 0 paired device label(s).");
}

}  // namespace
