/*
 * Follows what an adapter reports while simulated monitors advertise, fall silent, change their
 * id, connect and disconnect. Tests open an event stream first, then start a scan or a link, and
 * mostly read the stream with next_about(), which picks out the events of one peripheral. The
 * adapter gives two views that can disagree, its event stream and its peripheral list: a monitor
 * may be heard in a scan without being listed.
 */
#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "sim_fixture.h"
#include "support/error_of.h"

namespace ble::testing {

using testing_support::error_of;
namespace {

using std::chrono::milliseconds;

/// The next event about `id` of one of `kinds`, skipping the others.
std::expected<AdapterEvent, WaitEnd> next_about(Stream<AdapterEvent>& events, const std::string& id,
                                                std::initializer_list<AdapterEventKind> kinds,
                                                milliseconds wait = milliseconds(5000)) {
    // One deadline covers the whole search, so a flood of skipped events can't stretch the wait.
    // With an empty list of kinds nothing matches, and the function returns only once the stream
    // ends or the time is up.
    const auto deadline = Clock::now() + wait;
    while (true) {
        auto event = events.next_until(deadline);
        if (!event) return event;
        if (event->peripheral_id == id && std::ranges::find(kinds, event->kind) != kinds.end()) return event;
    }
}

std::vector<std::string> listed_ids(Adapter& adapter) {
    std::vector<std::string> ids;
    const auto peripherals = adapter.peripherals().value();
    ids.reserve(peripherals.size());
    for (const auto& p : peripherals) ids.push_back(p->id());
    return ids;
}

class ScanTest : public SimTest {};

TEST_F(ScanTest, DiscoveredOnceThenUpdatedWhileScanning) {
    start();
    world->add(monitor_config("AA:BB:CC:00:00:02"));
    auto adapter = world->adapters()->front();
    auto events = adapter->events().value();
    EXPECT_EQ(error_of(events.next_until(Clock::now() + milliseconds(30))), WaitEnd::timed_out)
        << "silent until a scan";

    ASSERT_TRUE(adapter->start_scan({}));
    std::map<std::string, std::vector<AdapterEventKind>> heard;
    // Adverts of the two monitors interleave, so one may be ahead when the other reaches three.
    // Both have at least three events when the loop ends, which keeps begin() + 3 below in range.
    while (heard["AA:BB:CC:00:00:01"].size() < 3 || heard["AA:BB:CC:00:00:02"].size() < 3) {
        const auto event = events.next_until(Clock::now() + milliseconds(5000));
        ASSERT_TRUE(event);
        heard[event->peripheral_id].push_back(event->kind);
    }
    for (const auto& [id, kinds] : heard) {
        EXPECT_EQ(std::vector(kinds.begin(), kinds.begin() + 3),
                  (std::vector{AdapterEventKind::discovered, AdapterEventKind::updated, AdapterEventKind::updated}))
            << id;
    }
    ASSERT_TRUE(adapter->stop_scan());
    // A deadline of now returns what is already queued and doesn't wait for more.
    while (events.next_until(Clock::now()))
        ;  // drain what was heard before the stop
    EXPECT_EQ(error_of(events.next_until(Clock::now() + milliseconds(30))), WaitEnd::timed_out);

    // value() unwraps the result of the call; what remains may still be empty, which the next line
    // checks.
    const auto props = adapter->peripherals()->front()->properties().value();
    ASSERT_TRUE(props);
    EXPECT_EQ(props->local_name, "BLEsmart_00000480ABCDEF01");
    EXPECT_EQ(props->rssi, -60);
}

TEST_F(ScanTest, ServiceFilterReportsOnlyVendorAdvertisers) {
    auto plain = monitor_config("AA:BB:CC:00:00:09");
    plain.faults.no_vendor_service = true;
    start(plain);
    world->add(monitor_config("AA:BB:CC:00:00:01"));
    auto adapter = world->adapters()->front();
    auto events = adapter->events().value();
    ASSERT_TRUE(adapter->start_scan({.services = {"ecbe3980-c9a2-11e1-b1bd-0002a5d5c51b"}}));
    EXPECT_TRUE(next_about(events, "AA:BB:CC:00:00:01", {AdapterEventKind::discovered}));
    EXPECT_FALSE(next_about(events, "AA:BB:CC:00:00:09", {AdapterEventKind::discovered}, milliseconds(50)));
}

TEST_F(ScanTest, SilentMonitorLeavesTheListAndUnlistedOneStillAdvertises) {
    start();
    auto hidden = monitor_config("AA:BB:CC:00:00:07");
    hidden.quirks.listed = false;
    world->add(hidden);
    auto adapter = world->adapters()->front();
    EXPECT_EQ(listed_ids(*adapter), std::vector<std::string>{"AA:BB:CC:00:00:01"});

    auto events = adapter->events().value();
    ASSERT_TRUE(adapter->start_scan({}));
    EXPECT_TRUE(next_about(events, "AA:BB:CC:00:00:07", {AdapterEventKind::discovered}));

    monitor->set_advertising(false);
    EXPECT_TRUE(listed_ids(*adapter).empty());
    // An advertising round already past the silent monitor may still deliver it once; from the
    // unlisted one's next advertisement on, only the unlisted one is heard.
    auto after = adapter->events().value();
    ASSERT_TRUE(next_about(after, "AA:BB:CC:00:00:07", {AdapterEventKind::updated}));
    // Silence has no event of its own, so the unlisted monitor's adverts serve as the clock: three
    // more of them must pass with nothing from the silent one in between.
    for (int round = 0; round < 3; ++round) {
        while (true) {
            const auto event = after.next_until(Clock::now() + milliseconds(5000));
            ASSERT_TRUE(event);
            EXPECT_NE(event->peripheral_id, "AA:BB:CC:00:00:01");
            if (event->peripheral_id == "AA:BB:CC:00:00:07") break;
        }
    }
}

TEST_F(ScanTest, ReappearsUnderANewIdWithItsState) {
    start();
    auto adapter = world->adapters()->front();
    auto old_handle = adapter->peripherals()->front();
    auto events = adapter->events().value();
    ASSERT_TRUE(adapter->start_scan({}));

    // The move returns a second handle; monitor still gives the old one's state, which is what the
    // key is compared with below.
    auto moved = world->reappear_as("AA:BB:CC:00:00:01", "11:22:33:44:55:66");
    ASSERT_TRUE(moved);
    EXPECT_TRUE(next_about(events, "11:22:33:44:55:66", {AdapterEventKind::discovered}));
    EXPECT_EQ(listed_ids(*adapter), std::vector<std::string>{"11:22:33:44:55:66"});
    EXPECT_EQ(moved->state().name, "BLEsmart_00000480ABCDEF01");
    EXPECT_EQ(moved->state().key, monitor->state().key);

    // A handle kept from before the move can still be called but finds no one: connecting runs
    // into its deadline and the properties are empty.
    const auto stale = old_handle->connect(Clock::now() + milliseconds(20));
    ASSERT_FALSE(stale);
    EXPECT_TRUE(stale.error().timed_out);
    EXPECT_FALSE(old_handle->properties().value());
}

TEST_F(ScanTest, LinkChangesAreAnnounced) {
    start();
    auto adapter = world->adapters()->front();
    // No scan is started here: unlike adverts, link events arrive without one.
    auto events = adapter->events().value();
    auto client = connect();
    EXPECT_TRUE(next_about(events, monitor->id(), {AdapterEventKind::connected}));
    ASSERT_TRUE(client.peripheral().disconnect(Clock::now()));
    EXPECT_TRUE(next_about(events, monitor->id(), {AdapterEventKind::disconnected}));
}

TEST_F(ScanTest, AdapterEventStreamsEnd) {
    start();
    auto adapter = world->adapters()->front();
    auto events = adapter->events().value();
    ASSERT_TRUE(adapter->start_scan({}));
    ASSERT_TRUE(next_about(events, monitor->id(), {AdapterEventKind::discovered}));
    world->kill_adapters();
    // No id or kind matches, so this skips whatever was queued before the adapters died and
    // returns the end of the stream.
    EXPECT_EQ(error_of(next_about(events, "none", {})), WaitEnd::closed);
    // A stream asked for after the death is closed too, not merely quiet.
    EXPECT_EQ(error_of(adapter->events()->next_until(Clock::now() + milliseconds(20))), WaitEnd::closed);

    // The count covers the next adapters handed out: with 1, the first is dead and the one after
    // it works.
    world->make_dead_adapters(1);
    auto born_dead = world->adapters()->front();
    EXPECT_EQ(error_of(born_dead->events()->next_until(Clock::now() + milliseconds(20))), WaitEnd::closed);
    EXPECT_EQ(listed_ids(*born_dead).size(), 1u) << "a dead event stream still lists peripherals";
    auto fresh = world->adapters()->front();
    auto fresh_events = fresh->events().value();
    ASSERT_TRUE(fresh->start_scan({}));
    EXPECT_TRUE(next_about(fresh_events, monitor->id(), {AdapterEventKind::discovered}));
}

}  // namespace
}  // namespace ble::testing
