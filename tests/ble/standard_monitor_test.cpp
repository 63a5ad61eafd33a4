// The virtual standard monitor through the central contract: its GATT, the bond its
// measurements need, the indications a subscription sets off, its reads and its clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "ble/assigned_uuids.h"
#include "ble/sim/gatt_layout.h"
#include "ble/sim/scenario.h"
#include "ble/sim/world.h"
#include "central_client.h"
#include "support/error_of.h"

namespace ble::testing {
namespace {

using std::chrono::milliseconds;
using testing_support::error_of;

// Numbers are little-endian: 8000 is 128, 5200 is 82 and ea07 is 2026. The ff07 after the two
// pressures is the standard's "not a number", because no mean pressure is given.
const Bytes kFirst = from_hex("0680005200ff07ea070c01071e004000");  // 128/82, 2026-12-01 07:30:00, pulse 64
// 6bf0 is 0xf06b: exponent -1 and mantissa 107, so 10.7. The first byte is 01 for kPa and claims
// no time or pulse, so the value ends after the pressures.
const Bytes kSecond = from_hex("0110006bf0ff07");                   // 16.0/10.7 kPa, nothing else

// Every test calls start() before it touches the members, which are null until then. A second
// start() replaces the world, the monitor and the link.
class StandardMonitorTest : public ::testing::Test {
protected:
    // Returns void because ASSERT_* needs it. A failed ASSERT leaves this helper but not the
    // calling test.
    void start(const nlohmann::json& standard) {
        sim::MonitorConfig config;
        config.ble_id = "C8:1F:00:00:2B:01";
        config.name = "BPM-2B";
        // The settings pass through the scenario reader, so these tests cover the JSON form of a
        // standard monitor as well as its behaviour.
        auto applied = sim::apply_monitor_json({{"standard", standard}}, config, "monitor");
        ASSERT_TRUE(applied) << applied.error();
        world = sim::World::create({}, {.advertise_interval = milliseconds(5)});
        monitor = world->add(std::move(config));
        // The world holds one monitor, so the first peripheral of the first adapter is that
        // monitor.
        peripheral = world->adapters().value().front()->peripherals().value().front();
        ASSERT_TRUE(peripheral->connect(Clock::now() + milliseconds(100)));
        // Discovery needs the link, and characteristic() searches what discovery found.
        ASSERT_TRUE(peripheral->discover_services());
    }
    // A missing UUID records a failure and gives an empty Characteristic, so the test runs on and
    // reports its other expectations too.
    Characteristic characteristic(std::string_view uuid) {
        for (auto& c : peripheral->characteristics())
            if (c.uuid == uuid) return c;
        ADD_FAILURE() << "no " << uuid;
        return {};
    }
    // Each wait gets a new 100 ms deadline, so this ends after 100 ms of silence or when the
    // stream closes, not 100 ms after the call.
    std::vector<Bytes> indicated(Stream<Notification>& stream) {
        std::vector<Bytes> values;
        while (auto next = stream.next_until(Clock::now() + milliseconds(100))) values.push_back(next->value);
        return values;
    }

    std::shared_ptr<sim::World> world;
    std::shared_ptr<sim::Monitor> monitor;
    std::shared_ptr<Peripheral> peripheral;
};

// The two measurements encode to kFirst and kSecond, in this order. The second leaves out time and
// pulse to show that optional fields are dropped from the value.
const nlohmann::json kTwo = {
    {"model_number", "BPM-2B"},
    {"features", 0x0104},
    {"measurements",
     {{{"taken_at", "2026-12-01T07:30:00"}, {"systolic", 128}, {"diastolic", 82}, {"pulse", 64}},
      {{"unit", "kPa"}, {"systolic", 16.0}, {"diastolic", 10.7}}}},
};

TEST_F(StandardMonitorTest, ShowsTheStandardServicesAndAdvertisesBloodPressure) {
    start(kTwo);
    std::vector<std::string> services;
    for (const auto& s : peripheral->services()) services.push_back(s.uuid);
    // Compares the order of the services as well as their presence.
    EXPECT_EQ(services,
              (std::vector<std::string>{
                  std::string(assigned::generic_access_service), std::string(assigned::current_time_service),
                  std::string(assigned::device_information_service), std::string(assigned::blood_pressure_service)}));
    EXPECT_EQ(characteristic(assigned::blood_pressure_measurement).properties, property::indicate);
    EXPECT_EQ(characteristic(assigned::current_time).properties, property::read | property::write | property::notify);
    // Four services exist on the link, yet the advertisement names blood pressure alone.
    EXPECT_EQ(peripheral->properties().value()->service_uuids,
              (std::vector<std::string>{std::string(assigned::blood_pressure_service)}));

    // The bytes are the ASCII text BPM-2B, with no terminating zero.
    EXPECT_EQ(peripheral->read(characteristic(assigned::model_number)).value(), from_hex("42504d2d3242"));
    // The configured 0x0104 goes out low byte first, as 04 01.
    EXPECT_EQ(peripheral->read(characteristic(assigned::blood_pressure_feature)).value(), from_hex("0401"));
    // kTwo sets no clock, so this is the simulation's default: e807 is 2024, then 1 January,
    // 08:00:00, weekday 1 (Monday).
    EXPECT_EQ(peripheral->read(characteristic(assigned::current_time)).value(), from_hex("e8070101080000010000"));
    EXPECT_FALSE(peripheral->read(characteristic(assigned::blood_pressure_measurement))) << "indicated only";
}

TEST_F(StandardMonitorTest, IndicatesEveryMeasurementOnceSubscribedOverABond) {
    start(kTwo);
    const auto measurement = characteristic(assigned::blood_pressure_measurement);
    // Without a bond the subscription itself is refused. If it succeeded, value_or would supply an
    // empty message and the comparison would fail.
    EXPECT_EQ(error_of(peripheral->subscribe(measurement)).value_or(Failure{}).message,
              sim::gatt::kInsufficientAuthentication);
    ASSERT_TRUE(peripheral->bond(Clock::now()));
    EXPECT_TRUE(monitor->state().standard->bonded);

    // Obtained before subscribing, because the subscription sets off the indications and a stream
    // holds nothing from before it was obtained.
    auto stream = peripheral->notifications();
    ASSERT_TRUE(stream);
    ASSERT_TRUE(peripheral->subscribe(measurement));
    EXPECT_EQ(indicated(*stream), (std::vector<Bytes>{kFirst, kSecond}));
    // Subscribes again without unsubscribing; the monitor sends both measurements from the start.
    ASSERT_TRUE(peripheral->subscribe(measurement));
    EXPECT_EQ(indicated(*stream), (std::vector<Bytes>{kFirst, kSecond})) << "again at every subscription";
    EXPECT_TRUE(monitor->connected());
}

TEST_F(StandardMonitorTest, AMonitorThatHangsUpDropsTheLinkAfterItsLastMeasurement) {
    auto standard = kTwo;
    // Lets the subscription through without the bonding step, so the hang-up is the one thing that
    // differs afterwards.
    standard["needs_bond"] = false;
    standard["hang_up"] = true;
    start(standard);
    auto stream = peripheral->notifications();
    ASSERT_TRUE(peripheral->subscribe(characteristic(assigned::blood_pressure_measurement)));
    EXPECT_EQ(stream->next_until(Clock::now() + milliseconds(500)).value().value, kFirst);
    EXPECT_EQ(stream->next_until(Clock::now() + milliseconds(500)).value().value, kSecond);
    // WaitEnd::closed, not timed_out, shows that the link ended and the monitor did not merely
    // fall silent. Both values had to be read first, since they come before the end.
    EXPECT_EQ(error_of(stream->next_until(Clock::now() + milliseconds(500))), WaitEnd::closed);
    EXPECT_FALSE(monitor->connected());
}

TEST_F(StandardMonitorTest, CurrentTimeIsWrittenWholeOrNotAtAll) {
    start(kTwo);
    const auto clock = characteristic(assigned::current_time);
    // 31 December 2026, 23:59:58, weekday 4 (Thursday): ten bytes, the full length of a Current
    // Time value.
    const Bytes time = from_hex("ea070c1f173b3a040001");
    ASSERT_TRUE(peripheral->write(clock, time, WriteType::with_response));
    EXPECT_EQ(peripheral->read(clock).value(), time);
    EXPECT_EQ(
        error_of(peripheral->write(clock, from_hex("ea07"), WriteType::with_response)).value_or(Failure{}).message,
        "Invalid attribute value length");
    // The refused write held a valid year by itself; the stored clock must still be the complete
    // earlier value.
    const auto kept = monitor->state().standard->current_time.value();
    EXPECT_EQ(Bytes(kept.begin(), kept.end()), time);

    // A null clock removes the whole service, not just its value. start() builds a new world, so
    // nothing of the first monitor remains.
    auto without = kTwo;
    without["current_time"] = nullptr;
    start(without);
    EXPECT_TRUE(std::ranges::none_of(peripheral->services(),
                                     [](const Service& s) { return s.uuid == assigned::current_time_service; }));
}

}  // namespace
}  // namespace ble::testing
