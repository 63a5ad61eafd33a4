/*
 * Checks the GATT surface a simulated monitor shows to a central: which characteristics discovery
 * yields, which operations their property bits allow, and what a failed or ended link returns.
 * Tests reach the peripheral either by hand through world->adapters(), where connecting comes
 * before discovery, or through connect(), which hands back a client already linked and subscribed.
 * monitor->writes() gives the far side's view, so a test can tell a write refused locally from one
 * that arrived.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "sim_fixture.h"
#include "support/error_of.h"

namespace ble::testing {

using testing_support::error_of;
namespace {

using std::chrono::milliseconds;

constexpr const char* kVendor = "ecbe3980-c9a2-11e1-b1bd-0002a5d5c51b";
constexpr const char* kUnlock = "b305b680-aee7-11e1-a730-0002a5d5c51b";

class GattTest : public SimTest {};

// Keeps the order of characteristics(), which the layout test relies on when it compares whole
// lists.
std::vector<Characteristic> vendor_chars(Peripheral& peripheral) {
    std::vector<Characteristic> out;
    for (auto& c : peripheral.characteristics()) {
        if (c.service_uuid == kVendor) out.push_back(c);
    }
    return out;
}

TEST_F(GattTest, VendorServiceLayoutAndOrder) {
    start();
    auto adapters = world->adapters();
    auto peripheral = adapters->front()->peripherals()->front();
    ASSERT_TRUE(peripheral->connect(Clock::now() + milliseconds(100)));
    EXPECT_TRUE(peripheral->services().empty()) << "nothing before discovery";
    ASSERT_TRUE(peripheral->discover_services());

    const auto services = peripheral->services();
    EXPECT_TRUE(std::ranges::any_of(services, [](const Service& s) { return s.uuid == kVendor && s.primary; }));
    const auto all = peripheral->characteristics();
    // The expected layout below depends on this: its entries stand in UUID order.
    EXPECT_TRUE(std::ranges::is_sorted(all, {}, &Characteristic::uuid));

    std::vector<std::pair<std::string, std::uint8_t>> layout;
    for (const auto& c : vendor_chars(*peripheral)) layout.emplace_back(c.uuid, c.properties);
    const std::vector<std::pair<std::string, std::uint8_t>> expected = {
        {"49123040-aee8-11e1-a74d-0002a5d5c51b", property::notify},
        {"4d0bf320-aee8-11e1-a0d9-0002a5d5c51b", property::notify},
        {"5128ce60-aee8-11e1-b84b-0002a5d5c51b", property::notify},
        {"560f1420-aee8-11e1-8184-0002a5d5c51b", property::notify},
        {kUnlock, property::write | property::notify},
        {"db5b55e0-aee7-11e1-965e-0002a5d5c51b", property::write | property::write_without_response},
    };
    EXPECT_EQ(layout, expected);
}

TEST_F(GattTest, LayoutFaultsAndQuirks) {
    auto config = monitor_config();
    config.faults.no_vendor_service = true;
    start(config);
    {
        // The braces end the client's life before the next start() sets up another monitor.
        auto client = connect();
        EXPECT_TRUE(vendor_chars(client.peripheral()).empty());
        EXPECT_FALSE(std::ranges::any_of(client.peripheral().services(), [](auto& s) { return s.uuid == kVendor; }));
    }

    config = monitor_config();
    config.faults.no_unlock_char = true;
    // With the usual unlock UUID gone, one extra characteristic takes its place, so a client has
    // to find it by its properties.
    config.quirks.extra_control_chars = 1;
    start(config);
    {
        auto client = connect();
        std::vector<Characteristic> controls;
        for (auto& c : vendor_chars(client.peripheral())) {
            // Either write kind counts as writable, but the command characteristic has no notify
            // bit and so is left out.
            const bool writable = (c.properties & (property::write | property::write_without_response)) != 0;
            if (writable && (c.properties & property::notify) != 0) controls.push_back(c);
            EXPECT_NE(c.uuid, kUnlock);
        }
        ASSERT_EQ(controls.size(), 1u);
        EXPECT_EQ(client.unlock(with_key(0x01, kKey), kAnswerWait, controls[0].uuid).value(),
                  unlock_answer(0x81, 0x00));
    }

    config = monitor_config();
    config.quirks.unlock_properties = property::notify;
    start(config);
    {
        auto client = connect();
        const auto& unlock = client.characteristic(kUnlock);
        EXPECT_EQ(unlock.properties, property::notify);
        EXPECT_FALSE(client.peripheral().write(unlock, with_key(0x01, kKey), WriteType::with_response));
        EXPECT_FALSE(client.peripheral().write(unlock, with_key(0x01, kKey), WriteType::without_response));
        EXPECT_TRUE(monitor->writes().empty()) << "a refused write never reaches the monitor";
    }
}

TEST_F(GattTest, PropertyBitsAreEnforced) {
    start();
    auto client = connect();
    auto& p = client.peripheral();
    const auto& rx0 = client.characteristic("49123040-aee8-11e1-a74d-0002a5d5c51b");
    const auto& tx = client.characteristic("db5b55e0-aee7-11e1-965e-0002a5d5c51b");
    EXPECT_FALSE(p.write(rx0, {0x00}, WriteType::with_response));
    EXPECT_FALSE(p.subscribe(tx));
    // This one claims the notify bit for itself, yet is refused: the peripheral goes by the
    // characteristics it really has, not by the properties passed in.
    EXPECT_FALSE(p.subscribe(Characteristic{"00000000-0000-0000-0000-000000000000", kVendor, property::notify}));
    EXPECT_TRUE(p.write(tx, kStartTx, WriteType::without_response));
    const auto writes = monitor->writes();
    // Just one write is recorded, as the refused one to rx0 did not get through.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].characteristic, tx.uuid);
    EXPECT_EQ(writes[0].value, kStartTx);
}

TEST_F(GattTest, ConnectTimesOutAtTheDeadlineWhenTheMonitorDoesNotAnswer) {
    for (bool advertising : {true, false}) {
        auto config = monitor_config();
        config.faults.connect_timeout = advertising;
        start(config);
        // Fetched while the monitor still advertises, because a silent one drops out of the
        // peripheral list.
        auto peripheral = world->adapters()->front()->peripherals()->front();
        if (!advertising) monitor->set_advertising(false);
        const auto deadline = Clock::now() + milliseconds(30);
        const auto result = peripheral->connect(deadline);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().timed_out);
        // A failed connect uses up the whole 30 ms rather than returning early, both with the
        // fault and with advertising off.
        EXPECT_GE(Clock::now(), deadline);
        EXPECT_FALSE(peripheral->is_connected(Clock::now()).value());
    }
}

TEST_F(GattTest, DisconnectEndsNotificationStreamsAndNeedsANewLink) {
    start();
    auto client = connect();
    auto& p = client.peripheral();
    auto stream = p.notifications();
    ASSERT_TRUE(stream);
    EXPECT_TRUE(monitor->connected());
    ASSERT_TRUE(p.disconnect(Clock::now() + milliseconds(50)));
    // The result is closed, not timed_out: a reader can tell an ended link from a quiet one and
    // stop waiting.
    EXPECT_EQ(error_of(stream->next_until(Clock::now() + milliseconds(50))), WaitEnd::closed);
    EXPECT_FALSE(p.is_connected(Clock::now()).value());
    // After the disconnect, the same peripheral hands out no new stream and takes no writes.
    EXPECT_FALSE(p.notifications());
    EXPECT_FALSE(p.write(client.characteristic(kUnlock), with_key(0x01, kKey), WriteType::with_response));
}

}  // namespace
}  // namespace ble::testing
