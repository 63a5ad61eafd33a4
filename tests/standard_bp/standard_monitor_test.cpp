// Standard monitors through the virtual world: scanned beside the maker's monitors, paired with a
// bond, synced by indications with the settling time injected small, and their clocks set.
#include <gtest/gtest.h>

#include <tuple>

#include <fmt/format.h>

#include "ble/assigned_uuids.h"
#include "db/local_time.h"
#include "db/manual_readings.h"
#include "db/statement.h"
#include "monitor_link/connection.h"
#include "monitor_store/paired_registry.h"
#include "monitors/clock.h"
#include "monitors/pairing.h"
#include "monitors/scan.h"
#include "monitors/sync_run.h"
#include "standard_bp/clock.h"
#include "support/error_of.h"
#include "support/sim_link_fixture.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_link::SimLinkTest;
using testing_support::error_of;

// Every pairing here passes this key, yet the row of a standard monitor must show an empty
// pairing_key: the bond takes its place.
constexpr const char* kBuiltinKey = "00112233445566778899aabbccddeeff";

/// Five measurements: three to store (one in kPa, one of another user), one without a time stamp
/// and one whose systolic is a special value.
json five_measurements() {
    // The 16.0/10.7 kPa measurement is 120.01/80.26 mmHg and is stored as 120/80; the third has no
    // pulse, which is stored as 0. A full transfer therefore counts five received, three read and
    // two skipped.
    return json::array({
        {{"taken_at", "2026-12-01T07:30:00"}, {"systolic", 128}, {"diastolic", 82}, {"pulse", 64}, {"user", 1}},
        {{"taken_at", "2026-12-01T21:10:00"}, {"unit", "kPa"}, {"systolic", 16.0}, {"diastolic", 10.7}, {"pulse", 70}},
        {{"taken_at", "2026-12-02T07:15:00"}, {"systolic", 131}, {"diastolic", 79}, {"user", 2}},
        {{"systolic", 125}, {"diastolic", 80}, {"pulse", 66}},
        {{"taken_at", "2026-12-02T21:00:00"}, {"systolic", "NaN"}, {"diastolic", 80}},
    });
}

class StandardMonitorTest : public SimLinkTest {
protected:
    std::expected<monitor_store::PairResult, std::string> pair(const std::string& ble_id,
                                                               std::optional<std::string> model = std::nullopt) {
        // The name BPM-2B ends up as the device identifier, so the rows written through this
        // helper share it and are told apart by ble_id.
        return monitors::pair_device(*link_, {ble_id, "BPM-2B", std::move(model), std::nullopt}, kBuiltinKey);
    }
    std::string paired_row(const std::string& ble_id) {
        auto connection = database();
        // In SQL, joining NULL with text gives NULL, so one NULL column would void the whole text.
        // An expected BPM-2B|||standard therefore also says that the missing model and key are
        // stored as empty text.
        return testing_db::query_text(connection,
                                      "SELECT device_identifier || '|' || model || '|' || pairing_key || '|' || "
                                      "protocol FROM omron_paired_devices WHERE ble_id = '" +
                                          ble_id + "'");
    }
};

TEST_F(StandardMonitorTest, ScanListsBothKindsWithTheirProtocol) {
    add_monitor("AA:01");
    add_standard_monitor("BB:02");
    // Named like the maker's monitors, but advertising the standard service.
    add_standard_monitor("BB:03", json::array(), [](auto& c) { c.name = "BP Monitor"; });
    add_monitor("CC:04", [](auto& c) { c.name = "Speaker"; });

    auto devices = monitors::scan_devices(*link_, 150ms);
    ASSERT_TRUE(devices) << devices.error();
    std::vector<std::tuple<std::string, std::string>> found;
    for (const auto& device : *devices)
        found.emplace_back(device.ble_id, monitors::to_json(device)["protocol"].get<std::string>());
    // The list keeps the order of scan_devices. The renamed Speaker is missing, while BB:03 is
    // listed as standard in spite of its name: the advertised service decides its protocol.
    EXPECT_EQ(found, (std::vector<std::tuple<std::string, std::string>>{
                         {"AA:01", "omron"}, {"BB:03", "standard"}, {"BB:02", "standard"}}));
    // BB:02 comes last in the list above. Comparing the dumped text fixes the order of the fields
    // as well as their values.
    EXPECT_EQ(monitors::to_json(devices->back()).dump(),
              R"({"name":"BPM-2B","device_identifier":"BPM-2B","ble_id":"BB:02","rssi":-60,"is_paired":false,)"
              R"("last_seen_at":null,"protocol":"standard"})");
}

TEST_F(StandardMonitorTest, PairingBondsReadsTheFeatureAndTakesTheModelFromTheMonitor) {
    // The monitor reports UA-2B while the request says BPM-2B, so the stored row shows which of
    // the two wins.
    auto monitor = add_standard_monitor("BB:02", json::array(), [](auto& c) { c.standard->model_number = "UA-2B"; });
    auto paired = pair("BB:02", "BPM-2B");
    ASSERT_TRUE(paired) << paired.error();
    EXPECT_EQ(monitor_store::to_json(*paired).dump(),
              R"({"success":true,"device_identifier":"BPM-2B","ble_id":"BB:02","message":"Pairing successful."})");
    EXPECT_TRUE(monitor->state().standard->bonded);
    EXPECT_TRUE(monitor->writes().empty()) << "no key is programmed";
    EXPECT_FALSE(monitor->connected());
    EXPECT_EQ(paired_row("BB:02"), "BPM-2B|UA-2B||standard");
    // The feature value is read once and logged as its two bytes.
    EXPECT_EQ(lines_with("pair state=features value=00 00").size(), 1u);

    // Without a model number the request's model is kept, and without either none is.
    add_standard_monitor("BB:03");
    ASSERT_TRUE(pair("BB:03", " Cuff 7 "));
    // The blanks around the requested model are trimmed before it is stored.
    EXPECT_EQ(paired_row("BB:03"), "BPM-2B|Cuff 7||standard");
    add_standard_monitor("BB:04");
    ASSERT_TRUE(pair("BB:04"));
    EXPECT_EQ(paired_row("BB:04"), "BPM-2B|||standard");

    auto listed = monitor_store::list_paired_devices();
    ASSERT_TRUE(listed) << listed.error();
    // All three paired monitors are standard, so this holds whichever is listed first.
    EXPECT_EQ(monitor_store::to_json(listed->front())["protocol"], "standard");
}

TEST_F(StandardMonitorTest, APeripheralWithNeitherServiceIsTheWrongDevice) {
    add_monitor("CC:04", [](auto& c) { c.faults.no_vendor_service = true; });
    EXPECT_EQ(error_of(pair("CC:04")), "Device does not expose the Omron BLE service. Wrong device?");
}

TEST_F(StandardMonitorTest, SyncingTwiceStoresOnceAndCountsWhatWasSkipped) {
    auto bound = add_bound_standard_monitor("BB:02", "Alice", five_measurements());
    std::vector<monitor_store::SyncProgress> stages;
    // Only this first sync reports to stages, so the checks on stages below concern it and not the
    // second sync.
    auto first = monitors::sync_device(*link_, "BB:02", [&](const auto& p) { stages.push_back(p); });
    ASSERT_TRUE(first) << first.error();
    // Three read plus two skipped make the five sent; skipped ones are not counted as records
    // read.
    EXPECT_EQ(monitors::to_json(*first).dump(),
              R"({"success":true,"new_readings":3,"message":"Sync complete. 3 records read, 3 new readings )"
              R"(inserted. 2 measurements without a usable value or time stamp were skipped."})");

    // 128/82 dated 31 April 2026 at 07:30.
    bound.monitor->update([](auto& c) {
        // Flags 0x02, then 0x0080 = 128 and 0x0052 = 82, 0x07FF as NaN for the mean pressure, and
        // the time EA 07 04 1F 07 1E 00: year 2026, month 4, day 31, 07:30:00.
        c.standard->measurements.push_back(
            {0x02, 0x80, 0x00, 0x52, 0x00, 0xFF, 0x07, 0xEA, 0x07, 0x04, 0x1F, 0x07, 0x1E, 0x00});
    });
    // The monitor sends the old measurements again, so three are read and none is new. The one
    // with the impossible date gets its own sentence and is not added to the two skipped.
    auto dated = monitors::sync_device(*link_, "BB:02");
    ASSERT_TRUE(dated) << dated.error();
    EXPECT_EQ(monitors::to_json(*dated)["message"],
              "Sync complete. 3 records read, 0 new readings inserted. 2 measurements without a usable value or "
              "time stamp were skipped. 1 record with an impossible date was skipped.");
    auto connection = database();
    // The inner query sorts by time so that group_concat joins the rows in that order.
    EXPECT_EQ(testing_db::query_text(connection,
                                     "SELECT group_concat(taken_at || ' ' || systolic || '/' || diastolic || ' ' || "
                                     "pulse, ', ') FROM (SELECT * FROM readings WHERE person_id = " +
                                         std::to_string(bound.person_id) + " ORDER BY taken_at)"),
              "2026-12-01T07:30:00 128/82 64, 2026-12-01T21:10:00 120/80 70, 2026-12-02T07:15:00 131/79 0");
    // The count takes in all five received, also the two that are skipped; the storing stage comes
    // after it.
    EXPECT_EQ(monitor_store::progress_text(stages.at(stages.size() - 2)), "Receiving measurements 5");
    EXPECT_EQ(stages.back().stage, monitor_store::SyncProgress::Stage::storing);

    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_runs WHERE overall_status = 'success'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings"), 3);
}

TEST_F(StandardMonitorTest, TheTransferEndsWhenTheMonitorIsQuietOrHangsUp) {
    // A first measurement later than the first wait is not waited for, and the user hears that
    // nothing came.
    add_bound_standard_monitor("BB:02", "Alice", five_measurements(), [](auto& c) { c.faults.answer_delay_ms = 600; });
    // Receiving nothing is a success and not an error, so sync_device returns a value here.
    auto early = monitors::sync_device(*link_, "BB:02");
    ASSERT_TRUE(early) << early.error();
    EXPECT_EQ(monitors::to_json(*early)["message"],
              "Sync complete. 0 records read, 0 new readings inserted. The monitor sent no stored measurements.");
    EXPECT_EQ(lines_with("standard_sync state=transfer_end reason=quiet received=0").size(), 1u);

    // A slow first measurement within the first wait is waited for, whatever the settling time.
    shorten([](auto& t) { t.measurement_first_wait = 1000ms; });
    // The monitor still answers after 600 ms, now inside the 1000 ms allowed. The first run stored
    // nothing, so all three usable measurements count as new.
    auto waited = monitors::sync_device(*link_, "BB:02");
    ASSERT_TRUE(waited) << waited.error();
    EXPECT_EQ(monitors::to_json(*waited)["message"],
              "Sync complete. 3 records read, 3 new readings inserted. 2 measurements without a usable value or "
              "time stamp were skipped.");

    // A monitor that drops the link after its last measurement ends the transfer at once.
    shorten([](auto& t) { t.measurement_settle = 60s; });
    // With 60 seconds of settling time, the hang-up itself has to end the transfer; waiting for
    // quiet would hold the test up.
    add_bound_standard_monitor("BB:03", "Bob", five_measurements(), [](auto& c) { c.standard->hang_up = true; });
    auto hung_up = monitors::sync_device(*link_, "BB:03");
    ASSERT_TRUE(hung_up) << hung_up.error();
    EXPECT_EQ(hung_up->records_read, 3u);
    EXPECT_EQ(lines_with("standard_sync state=transfer_end reason=disconnected received=5").size(), 1u);
}

TEST_F(StandardMonitorTest, FailuresAreRecordedWithTheirCodes) {
    // The bond was lost: the monitor refuses the subscription.
    add_bound_standard_monitor("BB:02", "Alice", five_measurements(), [](auto& c) { c.standard->bonded = false; });
    // Only the monitor's side lost the bond; the app still has it paired and bound, so the failure
    // appears at the subscription.
    EXPECT_EQ(error_of(monitors::sync_device(*link_, "BB:02")),
              fmt::format("Failed to subscribe to blood pressure measurements {}: Insufficient authentication",
                          ble::assigned::blood_pressure_measurement));

    // A monitor that never stops sending is given up at the transfer limit; the one measurement
    // it repeats was confirmed to it, so it is kept.
    shorten([](auto& t) { t.measurement_transfer_limit = 300ms; });
    add_bound_standard_monitor("BB:03", "Bob", five_measurements(),
                               [](auto& c) { c.faults.flood_notifications = true; });
    // The repeated measurement is stored once, so the error reports one new reading. The limit of
    // 300 ms is shown as 0.3s.
    EXPECT_EQ(error_of(monitors::sync_device(*link_, "BB:03")),
              "Sync failed after 1 new readings were stored: "
              "Timeout waiting for the monitor to finish sending measurements (0.3s)");

    auto connection = database();
    // Ordered by id, the rows follow the two syncs: the lost bond stored nothing, while the
    // time-out stored one reading and still counts as a failure of the same step.
    EXPECT_EQ(
        testing_db::query_text(connection,
                               "SELECT group_concat(error_step || ' ' || error_code || ' ' || new_readings, ', ') "
                               "FROM (SELECT * FROM sync_run_devices ORDER BY id)"),
        "fetch BOND_FORGOTTEN 0, fetch READ_TIMEOUT 1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings"), 1);
}

TEST_F(StandardMonitorTest, WhatArrivedBeforeATimeOutIsStoredAndTheRestFollowsNextTime) {
    json nine = json::array();
    // Systolic is 120 plus the day, so the values 121 to 129 tell which days were stored.
    for (int day = 1; day <= 9; ++day)
        nine.push_back({{"taken_at", fmt::format("2026-11-{:02}T07:30:00", day)},
                        {"systolic", 120 + day},
                        {"diastolic", 80},
                        {"pulse", 60}});
    // The monitor stalls after five measurements, so days 6 to 9 have not arrived when the 300 ms
    // limit ends the transfer.
    auto bound = add_bound_standard_monitor("BB:02", "Alice", nine, [](auto& c) { c.standard->stall_after = 5; });
    shorten([](auto& t) { t.measurement_transfer_limit = 300ms; });

    EXPECT_EQ(error_of(monitors::sync_device(*link_, "BB:02")),
              "Sync failed after 5 new readings were stored: "
              "Timeout waiting for the monitor to finish sending measurements (0.3s)");
    auto connection = database();
    EXPECT_EQ(testing_db::query_text(connection, "SELECT group_concat(systolic, ' ') FROM readings WHERE person_id = " +
                                                     std::to_string(bound.person_id)),
              "121 122 123 124 125");
    // The run's history shows both the failure and what it stored.
    EXPECT_EQ(testing_db::query_text(connection,
                                     "SELECT d.status || ' ' || d.error_code || ' ' || d.new_readings || ' | ' || "
                                     "r.overall_status || ' ' || r.new_readings_count FROM sync_run_devices d "
                                     "JOIN sync_runs r ON r.id = d.sync_run_id"),
              "failure READ_TIMEOUT 5 | failed 5");
    // The device row keeps the code of the failure as well, beside the run's history.
    EXPECT_EQ(testing_db::query_text(connection, "SELECT last_error_code FROM devices WHERE person_id = " +
                                                     std::to_string(bound.person_id)),
              "READ_TIMEOUT");

    // Without the stall the monitor sends all nine; the five already stored are recognised, which
    // leaves 9 - 5 = 4 new ones.
    bound.monitor->update([](auto& c) { c.standard->stall_after.reset(); });
    auto next = monitors::sync_device(*link_, "BB:02");
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(std::tuple(next->records_read, next->new_readings), std::tuple(9u, 4u));
    EXPECT_EQ(count("SELECT COUNT(*) FROM readings"), 9);
}

TEST_F(StandardMonitorTest, APersonHasOneReadingAMomentAndNoMeasurementIsLost) {
    // A monitor that counts whole minutes: two measurements at 07:30 of other values.
    const json measurements = json::array({
        {{"taken_at", "2026-12-01T07:30:00"}, {"systolic", 128}, {"diastolic", 82}, {"pulse", 64}},
        {{"taken_at", "2026-12-01T07:30:00"}, {"systolic", 124}, {"diastolic", 80}, {"pulse", 63}},
        {{"taken_at", "2026-12-01T21:10:00"}, {"systolic", 120}, {"diastolic", 80}, {"pulse", 70}},
        {{"taken_at", "2026-12-02T07:00:00"}, {"systolic", 131}, {"diastolic", 79}, {"pulse", 66}},
    });
    auto bound = add_bound_standard_monitor("BB:02", "Alice", measurements);
    // Typed in before the monitor was paired: the 21:10 one as the monitor has it, another at 07:00.
    ASSERT_TRUE(db::add_manual_reading(bound.person_id, {"2026-12-01T21:10:00", 120, 80, 70, "left arm"}));
    // The same moment as the monitor's 131/79 but with other values, so neither may replace the
    // other.
    ASSERT_TRUE(db::add_manual_reading(bound.person_id, {"2026-12-02T07:00:00", 135, 85, 70}));

    auto first = monitors::sync_device(*link_, "BB:02");
    ASSERT_TRUE(first) << first.error();
    // Four read but three new: the 21:10 measurement matches the typed one in time and values, so
    // the two become one reading, which keeps the note "left arm" and has the monitor as its
    // source.
    EXPECT_EQ(std::tuple(first->records_read, first->new_readings), std::tuple(4u, 3u));
    // Sorting source in descending order puts monitor before manual at the same moment. COALESCE
    // is needed because a NULL note would turn the whole line into NULL, which group_concat leaves
    // out.
    const std::string stored =
        "SELECT group_concat(line, ' | ') FROM (SELECT r.taken_at || ' ' || r.systolic || ' ' || d.source || ' ' || "
        "COALESCE(r.note, '-') AS line FROM readings r JOIN devices d ON d.id = r.device_id "
        "ORDER BY r.taken_at, d.source DESC)";
    // The second 07:30:00 measurement moves on by one second, and its note keeps the time the
    // monitor gave. The two at 07:00 stay side by side, one per source.
    const std::string expected =
        "2026-12-01T07:30:00 128 monitor - | 2026-12-01T07:30:01 124 monitor The monitor gave this measurement the "
        "time 2026-12-01T07:30:00, which another of its measurements has. | 2026-12-01T21:10:00 120 monitor left arm "
        "| 2026-12-02T07:00:00 131 monitor - | 2026-12-02T07:00:00 135 manual -";
    auto connection = database();
    EXPECT_EQ(testing_db::query_text(connection, stored), expected);

    // The monitor sends 124 at 07:30:00 once more. The sync has to recognise it in the row at
    // 07:30:01, or it would be stored a second time.
    auto again = monitors::sync_device(*link_, "BB:02");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->new_readings, 0u);
    EXPECT_EQ(testing_db::query_text(connection, stored), expected);
}

TEST_F(StandardMonitorTest, TheClockIsSetThroughCurrentTimeWhenTheMonitorHasIt) {
    auto monitor = add_bound_standard_monitor("BB:02", "Alice").monitor;
    // The time is read before and after the call because the second can change in between; the
    // written clock has to lie within that span.
    const auto before = db::local_time_now();
    auto set = monitors::sync_device_time(*link_, "BB:02");
    const auto after = db::local_time_now();
    ASSERT_TRUE(set) << set.error();
    ASSERT_TRUE(before && after);
    EXPECT_EQ(*set, "Device clock synced with current system time.");

    const auto clock = monitor->state().standard->current_time.value();
    const auto fields = [](const db::LocalTime& t) {
        return std::tuple{t.year, t.month, t.day, t.hour, t.minute, t.second};
    };
    // The year is two bytes, low first: EA 07 gives 0x07EA = 2026. Tuples compare from the year
    // down to the second, so comparing them orders the moments in time.
    const auto written =
        std::tuple{clock[0] | clock[1] << 8, int{clock[2]}, int{clock[3]}, int{clock[4]}, int{clock[5]}, int{clock[6]}};
    EXPECT_LE(fields(*before), written);
    EXPECT_GE(fields(*after), written);
    EXPECT_EQ(clock[9], 0x01) << "adjust reason: manual time update";
    // Setting the clock also marks the monitor as seen; BB:02 is the only one paired so far.
    EXPECT_EQ(count("SELECT COUNT(*) FROM omron_paired_devices WHERE last_seen_at IS NOT NULL"), 1);

    add_bound_standard_monitor("BB:03", "Bob", json::array(), [](auto& c) { c.standard->current_time.reset(); });
    // Without a current time on the monitor, the caller gets this fixed message, and nothing may
    // be written to BB:03.
    EXPECT_EQ(error_of(monitors::sync_device_time(*link_, "BB:03")), standard_bp::kNoClockOverBluetooth);
    EXPECT_TRUE(world_->monitor("BB:03")->writes().empty());
}

}  // namespace
