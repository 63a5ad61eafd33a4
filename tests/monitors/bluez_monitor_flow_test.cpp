// The monitor flows through the BlueZ backend, against the virtual monitors served by a
// BlueZ-shaped fake on a private bus.

#include <chrono>
#include <ctime>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "ble/bluez/bluez_central.h"
#include "fake_bluez.h"
#include "lib/dispatcher.h"
#include "monitor_link/diagnostics/error_codes.h"
#include "monitors/sync_run.h"
#include "omron/protocol/pairing_key.h"
#include "private_bus.h"
#include "support/sim_link_fixture.h"

namespace {

using namespace std::chrono_literals;
using ble::bluez::testing::FakeBluez;
using ble::bluez::testing::PrivateBus;
using nlohmann::json;
using testing_link::SimLinkTest;
using testing_link::slot;

// The object path below is this address with its colons turned into underscores, under hci0. The
// agent checks compare against that path, so the two constants have to change together.
constexpr const char* kMonitor = "F4:CA:E5:00:AB:CD";
constexpr const char* kMonitorPath = "/org/bluez/hci0/dev_F4_CA_E5_00_AB_CD";
constexpr const char* kStandard = "C8:1F:00:00:2B:01";
constexpr const char* kStandardPath = "/org/bluez/hci0/dev_C8_1F_00_00_2B_01";

// Replaces the simulated link of the base fixture with one that talks D-Bus to the fake, while the
// monitors still live in the base's world_. Commands go from the dispatcher through the link and
// the private bus to the fake, which answers for those monitors.
class BluezMonitorFlowTest : public SimLinkTest {
protected:
    // The order matters: the bus must run before its address is published, and the fake must serve
    // the world before a link looks for an adapter. Without a bus the test is skipped with the
    // members still null, which TearDown copes with because resetting an empty pointer does
    // nothing.
    void SetUp() override {
        std::string why_not;
        bus_ = PrivateBus::start(why_not);
        if (!bus_) GTEST_SKIP() << "no private D-Bus: " << why_not;
        // D-Bus clients look here for the system bus, so this steers them to the private one. The
        // final 1 overwrites an address inherited from the environment.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->address().c_str(), 1);
        fake_ = std::make_unique<FakeBluez>();
        fake_->serve(world_);
        // Success paths wait up to seconds over the bus; only expected time-outs are short.
        monitor_link::Timings timings = testing_link::fast_timings();
        // A lost answer therefore costs up to two seconds of waiting, which the vanishing-monitor
        // test uses as its window for removing the monitor.
        timings.connect = timings.unlock_wait = timings.command_wait = 2s;
        timings.gate_scan_timeout = 3s;
        timings.scan = 1s;
        link_ = std::make_unique<monitor_link::Link>(ble::bluez::make_central({.services_resolved_timeout = 2s}),
                                                     timings, false);
        // The dispatcher receives a raw pointer, so it has to be rebuilt after link_ is replaced
        // and destroyed before it.
        dispatcher_ = std::make_unique<lib::Dispatcher>(lib::Services{.link = link_.get(), .save_dialog = nullptr}, 2);
    }

    // Takes things down in reverse: the dispatcher uses the link, and the link talks to the fake.
    // The bus itself goes last, with the fixture's members.
    void TearDown() override {
        dispatcher_.reset();
        link_.reset();
        fake_.reset();
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    // Runs a command that should succeed and reads its reply back from text as plain json. A
    // failure is recorded with the command's error but doesn't stop the test; the null json
    // returned then makes later comparisons fail too.
    json ok(std::string_view command, const json& args = json::object()) {
        auto result = dispatcher_->call(command, args);
        EXPECT_TRUE(result) << command << ": " << (result ? "" : result.error());
        return result ? json::parse(result->dump()) : json();
    }
    // The counterpart for commands that should fail: returns the error text, or an empty string
    // after recording an unexpected success.
    std::string error(std::string_view command, const json& args = json::object()) {
        auto result = dispatcher_->call(command, args);
        EXPECT_FALSE(result) << command;
        return result ? "" : result.error();
    }

    // Declared first so that it is destroyed after the fake and the dispatcher, even where
    // TearDown has not reset them.
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<FakeBluez> fake_;
    std::unique_ptr<lib::Dispatcher> dispatcher_;
};

// Both users have a reading at 2024-07-12T14:30:30 but with different values, and all four slots
// are expected as rows. An equal time stamp alone therefore must not count as a duplicate.
TEST_F(BluezMonitorFlowTest, ScanPairBindSyncAndClockOverBlueZ) {
    auto monitor = add_monitor(kMonitor, [](auto& c) {
        c.pairing_mode = true;
        c.user1[0] = slot("2024-07-12T14:30:30", 120, 80, 60);
        c.user1[1] = slot("2024-07-13T08:00:00", 125, 82, 62);
        c.user2[0] = slot("2024-07-12T14:30:30", 140, 90, 75);
        c.user2[1] = slot("2024-07-15T07:45:00", 118, 78, 58);
    });
    ok("create_profile", {{"name", "Alice"}});
    const std::int64_t alice = ok("get_home_cards")[0]["person_id"];

    const json scanned = ok("scan_omron_devices");
    ASSERT_EQ(scanned.size(), 1u) << scanned.dump();
    EXPECT_EQ(scanned[0]["ble_id"], kMonitor);
    EXPECT_EQ(scanned[0]["name"], "BLEsmart_0000ABCD");
    EXPECT_EQ(scanned[0]["rssi"], -60);

    EXPECT_EQ(ok("pair_omron_device", {{"bleId", kMonitor},
                                       {"deviceIdentifier", "BLEsmart_0000ABCD"},
                                       {"model", "HEM-7600T"},
                                       {"keyHex", kKeyHex}})["message"],
              "Pairing successful. Key saved.");
    // The exact sequence matters: the agent is registered and made the default before the
    // authorization request arrives, answers it once, and is gone when pairing ends.
    EXPECT_EQ(fake_->agent_calls(), (std::vector<std::string>{
                                        "RegisterAgent NoInputNoOutput",
                                        "RequestDefaultAgent",
                                        std::string("RequestAuthorization ") + kMonitorPath + ": accepted",
                                        "UnregisterAgent",
                                    }));
    // Pairing has to leave the key in the monitor as bytes parsed from the hex text, and must drop
    // the connection afterwards.
    EXPECT_EQ(monitor->state().key, omron::protocol::parse_hex_key(kKeyHex).value());
    EXPECT_FALSE(monitor->connected());

    ok("bind_omron_device_to_person", {{"bleId", kMonitor}, {"personId", alice}});
    EXPECT_EQ(ok("sync_omron_person_device", {{"personId", alice}})["message"],
              "Sync complete. 4 records read, 4 new readings inserted.");
    // The second run reads the same four slots again and must recognise each as already stored.
    EXPECT_EQ(ok("sync_omron_person_device", {{"personId", alice}})["message"],
              "Sync complete. 4 records read, 0 new readings inserted.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings"), 4);
    // The bond outlives the pairing: no agent is asked again.
    EXPECT_EQ(fake_->agent_calls().size(), 4u);

    EXPECT_EQ(ok("sync_omron_person_device_time", {{"personId", alice}})["message"],
              "Device clock synced with current system time.");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const auto clock = monitor->state().clock;
    // tm_mon counts from 0 and tm_year from 1900, while the monitor holds a month from 1 and years
    // since 2000: for 2026, 126 + 1900 - 2000 gives 26. Only month and year are compared, so the
    // seconds that pass between setting and reading the clock don't matter.
    EXPECT_EQ(clock[2], local.tm_mon + 1);
    EXPECT_EQ(clock[3], local.tm_year + 1900 - 2000);
    EXPECT_FALSE(monitor->connected());
}

TEST_F(BluezMonitorFlowTest, AStandardMonitorBesideTheMakersPairsWithABondSyncsAndSetsItsClockOverBlueZ) {
    add_monitor(kMonitor);
    // The three measurements cover three cases: a complete one in the default unit, one in kPa
    // without a pulse, and one without a time stamp, which can't be stored.
    auto standard = add_standard_monitor(
        kStandard,
        json::array({{{"taken_at", "2026-12-01T07:30:00"}, {"systolic", 128}, {"diastolic", 82}, {"pulse", 64}},
                     {{"taken_at", "2026-12-01T21:10:00"}, {"unit", "kPa"}, {"systolic", 16.0}, {"diastolic", 10.7}},
                     {{"systolic", 125}, {"diastolic", 80}}}),
        [](auto& c) { c.standard->model_number = "BPM-2B"; });
    ok("create_profile", {{"name", "Alice"}});
    const std::int64_t alice = ok("get_home_cards")[0]["person_id"];

    const json scanned = ok("scan_omron_devices");
    ASSERT_EQ(scanned.size(), 2u) << scanned.dump();
    EXPECT_EQ(scanned[0]["name"], "BLEsmart_0000ABCD");
    EXPECT_EQ(scanned[0]["protocol"], "omron");
    EXPECT_EQ(scanned[1]["ble_id"], kStandard);
    EXPECT_EQ(scanned[1]["protocol"], "standard");

    EXPECT_EQ(ok("pair_omron_device", {{"bleId", kStandard}, {"deviceIdentifier", "BPM-2B"}})["message"],
              "Pairing successful.");
    // The system bonds through the agent; no key is written.
    EXPECT_EQ(fake_->agent_calls(), (std::vector<std::string>{
                                        "RegisterAgent NoInputNoOutput",
                                        "RequestDefaultAgent",
                                        std::string("RequestAuthorization ") + kStandardPath + ": accepted",
                                        "UnregisterAgent",
                                    }));
    EXPECT_TRUE(standard->state().standard->bonded);
    // Unlike the key-based pairing, this one must succeed without a single recorded write to the
    // monitor.
    EXPECT_TRUE(standard->writes().empty());
    const json listed = ok("list_omron_paired_devices");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["model"], "BPM-2B");
    EXPECT_EQ(listed[0]["protocol"], "standard");

    ok("bind_omron_device_to_person", {{"bleId", kStandard}, {"personId", alice}});
    const std::string skipped = " 1 measurement without a usable value or time stamp was skipped.";
    // Of three measurements, the one without taken_at is skipped, leaving two. The repeat sync
    // below reports the same skip, since the monitor still holds that measurement.
    EXPECT_EQ(ok("sync_omron_person_device", {{"personId", alice}})["message"],
              "Sync complete. 2 records read, 2 new readings inserted." + skipped);
    EXPECT_EQ(ok("sync_omron_device", {{"bleId", kStandard}})["message"],
              "Sync complete. 2 records read, 0 new readings inserted." + skipped);
    // Finds the kPa measurement after conversion: 16.0 kPa is about 120.01 mmHg and 10.7 kPa about
    // 80.26, rounded to 120 and 80. The other two measurements can't match, so a missed conversion
    // shows up as 0.
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings WHERE systolic = 120 AND diastolic = 80"), 1);
    EXPECT_EQ(fake_->agent_calls().size(), 4u);

    EXPECT_EQ(ok("sync_omron_device_time", {{"bleId", kStandard}})["message"],
              "Device clock synced with current system time.");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const auto clock = standard->state().standard->current_time.value();
    // The year is stored low byte first, and the shift binds tighter than the or: 2026 is 0x07EA,
    // so the bytes 0xEA and 0x07 give 234 + 1792. The month follows in byte 2, counted from 1.
    EXPECT_EQ(clock[0] | clock[1] << 8, local.tm_year + 1900);
    EXPECT_EQ(clock[2], local.tm_mon + 1);
    EXPECT_FALSE(standard->connected());
}

// Covers two kinds of trouble: lost answers, which a run must get over by itself, and a refused
// key, which must end the run with advice to pair again.
TEST_F(BluezMonitorFlowTest, DroppedAnswersAreRetriedAndAWrongKeyIsRejected) {
    auto bound = add_bound_monitor(kMonitor, "Alice", [](auto& c) {
        c.user1[0] = slot("2024-07-12T14:30:30", 120, 80, 60);
        // The first two answers for the block at 0x02E4 are lost. The run must still succeed,
        // leaving two attempt lines in the log.
        c.faults.drop_responses[0x02E4] = 2;
    });
    auto retried = monitors::sync_device(*link_, kMonitor);
    ASSERT_TRUE(retried) << retried.error();
    EXPECT_EQ(lines_with("read block addr=0x02e4 size=56: attempt").size(), 2u);

    // Changes the key in the monitor only. The pairing row keeps the old one, so the next unlock
    // is refused.
    bound.monitor->update([](auto& c) { c.key->fill(0x55); });
    auto rejected = monitors::sync_device(*link_, kMonitor);
    ASSERT_FALSE(rejected);
    EXPECT_EQ(rejected.error(),
              "Authentication rejected (response: [81, 0f, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, "
              "00]). Re-pair the device.");
    EXPECT_FALSE(bound.monitor->connected());
}

// Both ways of switching the adapter off must give the user their own wording, yet map to the same
// error code.
TEST_F(BluezMonitorFlowTest, AnAdapterThatIsOffIsReportedAsPoweredOff) {
    struct Case {
        const char* name;
        std::function<void(FakeBluez&)> switch_off;
        const char* says;
    };
    const Case cases[] = {
        {"powered off", [](FakeBluez& fake) { fake.set_powered(false); }, "Bluetooth adapter hci0 is powered off"},
        {"rfkill", [](FakeBluez& fake) { fake.block_by_rfkill(); }, "Bluetooth adapter hci0 is blocked by rfkill"},
    };
    add_bound_monitor(kMonitor, "Alice");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.switch_off(*fake_);
        const std::string scan = error("scan_omron_devices");
        // The scan error must begin with its fixed prefix and the cause, while for the sync it is
        // enough that the cause appears somewhere in the text.
        EXPECT_TRUE(scan.starts_with(std::string("Failed to start BLE scan: ") + c.says)) << scan;
        EXPECT_EQ(monitor_link::diagnostics::classify_ble_error(scan), "BLE_POWERED_OFF");

        const auto sync = monitors::sync_device(*link_, kMonitor);
        ASSERT_FALSE(sync);
        EXPECT_NE(sync.error().find(c.says), std::string::npos) << sync.error();
        // Just one monitor is bound, so one row carries the code in either pass.
        EXPECT_EQ(count("SELECT COUNT(*) FROM devices WHERE last_error_code = 'BLE_POWERED_OFF'"), 1);
        // Powers the adapter up again so that the next case starts from a working one.
        fake_->set_powered(true);
    }
}

TEST_F(BluezMonitorFlowTest, AMonitorVanishingMidTransferFailsTheRunAndStoresNothing) {
    auto bound = add_bound_monitor(kMonitor, "Alice", [](auto& c) {
        c.user1[0] = slot("2024-07-12T14:30:30", 120, 80, 60);
        c.faults.drop_responses[0x0824] = 1;  // holds the run at user 2's first block
    });
    // The sync needs its own thread because this one has to remove the monitor meanwhile.
    // launch::async rules out deferred execution, which would not start the run before get().
    auto run = std::async(std::launch::async, [&] { return monitors::sync_device(*link_, kMonitor); });
    // Looks for a request whose bytes 3 and 4 hold the block address 0x0824, high byte first. The
    // size check keeps shorter writes from being indexed past their end.
    const auto asked_for_user2 = [&] {
        for (const auto& write : bound.monitor->writes())
            if (write.value.size() > 4 && write.value[3] == 0x08 && write.value[4] == 0x24) return true;
        return false;
    };
    // Polls for at most ten seconds, so a run that never reaches user 2 can't hang the test.
    for (auto until = std::chrono::steady_clock::now() + 10s;
         !asked_for_user2() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(5ms);
    world_->remove(kMonitor);

    const auto failed = run.get();
    ASSERT_FALSE(failed);
    // The link's end closes the exchange with nothing collected, which the payload check refuses.
    EXPECT_EQ(failed.error(), "Packet too short");
    // User 1's slot must not be stored either, although the run got past that area before the link
    // was lost. The run's own row stays, marked as failed.
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_runs WHERE overall_status = 'failed'"), 1);
}

}  // namespace
