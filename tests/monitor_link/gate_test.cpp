/*
 * Drives the preconnect gate and the peripheral lookups against a simulated Bluetooth world,
 * checking both the result and the log lines that show which path was taken. A fresh sighting lets
 * the gate skip its scan, an older one makes it scan, and a recently seen monitor that cannot be
 * resolved gets one more short scan. Sightings, cached handles and the adapter generation live in
 * the Link, so a test sets them up before it calls the gate. Messages are compared word for word,
 * so rewording a log line or an error breaks these tests.
 */
#include <string>

#include <gtest/gtest.h>

#include "monitor_link/adapter.h"
#include "monitor_link/connection.h"
#include "monitor_link/gate.h"
#include "monitor_link/handle_cache.h"
#include "monitor_link/last_seen_cache.h"
#include "monitor_link/lookup.h"
#include "support/sim_link_fixture.h"

namespace {

using namespace std::chrono_literals;
using testing_link::SimLinkTest;

// Adds shortcuts to the simulated link: back-dated sightings, an adapter that is already
// unwrapped, and a gate call on the fixture's current link_.
class GateTest : public SimLinkTest {
protected:
    /// Pretends the link last heard `ble_id` `age` ago, under `name`.
    void heard(const std::string& ble_id, std::chrono::milliseconds age, const std::optional<std::string>& name = {}) {
        // Back-dating the mark gives the sighting its age at once, with no waiting.
        link_->last_seen().mark(ble_id, name, ble::Clock::now() - age);
    }

    monitor_link::AdapterPtr adapter() {
        auto adapter = monitor_link::get_adapter(*link_);
        EXPECT_TRUE(adapter) << adapter.error();
        return *adapter;
    }

    // Fetches the adapter anew on each call, so a world change made just before, such as a dead
    // adapter, takes effect here. The after_reinit pass lets the gate try a cached handle before
    // it scans.
    std::expected<monitor_link::PeripheralPtr, std::string> gate(
        const std::string& ble_id, monitor_link::GatePass pass = monitor_link::GatePass::first) {
        return monitor_link::find_peripheral_with_gate(*link_, ble_id, *adapter(), pass);
    }
};

TEST_F(GateTest, RecentSightingSkipsTheScan) {
    add_monitor("M1");
    // Five seconds lies inside the 10 s freshness window, so the sighting stands in for a scan.
    heard("M1", 5s, "BLEsmart_0000ABCD");
    auto found = gate("M1");
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ((*found)->id(), "M1");
    ASSERT_EQ(lines_with("preconnect_scan skipped ble_id=M1 cached_last_seen_age_ms=").size(), 1U);
    EXPECT_TRUE(lines_with("preconnect_scan seen").empty());
    EXPECT_EQ(lines_with("preconnect_scan lookup_seen ble_id=M1 rssi=Some(-60) name=BLEsmart_0000ABCD").size(), 1U);
}

TEST_F(GateTest, ScanStopsAtTheFirstFreshSighting) {
    auto timings = testing_link::fast_timings();
    timings.gate_scan_timeout = 20s;  // stopping early is what keeps this test short
    // Timings are handed over when a Link is built, so the fixture's link is replaced by one on
    // the same world.
    link_ = std::make_unique<monitor_link::Link>(world_, timings, false);
    add_monitor("M1");
    // Thirty seconds is too old to count as fresh, which forces the scan.
    heard("M1", 30s);
    auto found = gate("M1");
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ((*found)->id(), "M1");
    EXPECT_EQ(lines_with("preconnect_scan seen ble_id=M1 rssi=Some(-60)").size(), 1U);
    EXPECT_TRUE(lines_with("preconnect_scan timeout").empty());
    // A successful gate also leaves the handle in the cache for later lookups.
    EXPECT_TRUE(monitor_link::cached_peripheral_handle(*link_, "M1"));
}

TEST_F(GateTest, NeverSeenAndAbsentFailsAfterTheFullScan) {
    add_monitor("OTHER");  // advertising, so the scan observes events and a BLEsmart name
    auto found = gate("ZZ");
    ASSERT_FALSE(found);
    // The number of observed events depends on timing, so the error is checked in two parts around
    // it.
    EXPECT_TRUE(found.error().starts_with(
        "Device 'ZZ' failed preconnect scan gate (last_seen_age_ms=never last_seen_name=<unknown> "
        "scan_events_observed="))
        << found.error();
    EXPECT_TRUE(found.error().ends_with(
        " blesmart_name_match=true event_receiver_died=false scan_timeout_ms=500 freshness_ms=10000). Re-scan and "
        "ensure it is advertising."))
        << found.error();
    EXPECT_EQ(lines_with("preconnect_scan timeout ble_id=ZZ timeout_ms=500 rssi=None seen=false "
                         "last_seen_age_ms=None")
                  .size(),
              1U);
    EXPECT_EQ(lines_with("preconnect_gate debug ble_id=ZZ recent_discovered_names=BLEsmart_0000ABCD").size(), 1U);
    EXPECT_EQ(lines_with("preconnect_gate fail ble_id=ZZ last_seen_age_ms=never").size(), 1U);
}

TEST_F(GateTest, RecentButUnresolvableNamesItsLastNameAndAge) {
    // Forty seconds is too old to skip the scan but recent enough to earn the extra short scan. No
    // such monitor is in the world, so both come back empty.
    heard("GONE", 40s, "BLEsmart_GONE");
    auto found = gate("GONE");
    ASSERT_FALSE(found);
    // The text stops at "(40" because the age grows while the test runs: 40000 ms when marked, a
    // little more when reported.
    EXPECT_TRUE(
        found.error().starts_with("Peripheral handle not available from adapter yet (CoreBluetooth "
                                  "caching/race). Device 'GONE' was recently seen as 'BLEsmart_GONE' (40"))
        << found.error();
    EXPECT_TRUE(
        found.error().ends_with("ms ago). Put device in transfer mode (press TRANSFER so '-P-' flashes) and "
                                "retry."))
        << found.error();
    // The rescan ran and failed before the report.
    EXPECT_EQ(
        lines_with("fresh_lookup short_scan start ble_id=GONE duration_secs=0.05 last_seen_age_ms=Some(40").size(), 1U);
    EXPECT_EQ(lines_with("preconnect_gate short_scan_retry failed ble_id=GONE").size(), 1U);
    EXPECT_EQ(lines_with("preconnect_gate bypass=recent_cache_once ok=false ble_id=GONE").size(), 1U);
}

TEST_F(GateTest, HeardButUnlistedMonitorIsReportedAsACachingRace) {
    // The monitor advertises, but the adapter does not list it, so events arrive while no
    // peripheral can be fetched.
    add_monitor("M1", [](ble::sim::MonitorConfig& c) { c.quirks.listed = false; });
    auto found = gate("M1");
    ASSERT_FALSE(found);
    EXPECT_TRUE(
        found.error().starts_with("Peripheral handle not available from adapter yet (CoreBluetooth "
                                  "caching/race). Device 'M1' was recently seen as '<unknown>' ("))
        << found.error();
    EXPECT_FALSE(lines_with("preconnect_scan seen ble_id=M1 rssi=None").empty());
    // Hearing the id is not enough to end the scan: it runs its full 500 ms with seen=true. That
    // flag separates this case from an absent monitor, and the error speaks of a caching race.
    EXPECT_EQ(lines_with("preconnect_scan timeout ble_id=M1 timeout_ms=500 rssi=None seen=true").size(), 1U);
    EXPECT_EQ(lines_with("preconnect_gate peripheral_not_found short_scan_retry ble_id=M1").size(), 1U);
}

TEST_F(GateTest, DeadEventStreamFailsTheGate) {
    add_monitor("M1");
    // Has to come before gate(), which is where the adapter is obtained.
    world_->make_dead_adapters(1);
    auto found = gate("M1");
    ASSERT_FALSE(found);
    // A closed stream gets its own error, distinct from a timeout, since connect_gated answers it
    // by recreating the adapter.
    EXPECT_EQ(found.error(),
              "Device 'M1' preconnect event stream closed unexpectedly (reason=event_receiver_died "
              "scan_events_observed=0 blesmart_name_match=false)");
    EXPECT_EQ(lines_with("preconnect_scan stream_closed ble_id=M1 reason=event_receiver_died").size(), 1U);
}

TEST_F(GateTest, CachedHandleBypassAfterReinit) {
    add_monitor("M1");
    // This lookup stores the handle under generation 0, which the bypass below relies on.
    auto first = monitor_link::find_peripheral(*link_, "M1", *adapter());
    ASSERT_TRUE(first);
    auto found = gate("M1", monitor_link::GatePass::after_reinit);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(lines_with("preconnect_gate bypass allowed cached_gen=0 current_gen=0 ble_id=M1 "
                         "name=BLEsmart_0000ABCD")
                  .size(),
              1U);

    // After a re-initialisation the old handle is stale: the bypass misses and the gate scans.
    auto fresh = monitor_link::reinitialize_adapter_for_reconnect(*link_, "event_receiver_died");
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_EQ(lines_with("adapter_gen incremented old=0 new=1 cause=event_receiver_died").size(), 1U);
    // The one evicted handle is the one cached by the first lookup.
    EXPECT_EQ(lines_with("cached_peripheral evicted reason=adapter_gen_bump evicted_count=1 new_gen=1").size(), 1U);
    EXPECT_EQ(lines_with("reconnect_reinit cause=event_receiver_died state=adapter_ready").size(), 1U);
    // Uses the adapter returned by the re-initialisation directly, not the gate() helper, which
    // would ask the link for one.
    auto again = monitor_link::find_peripheral_with_gate(*link_, "M1", **fresh, monitor_link::GatePass::after_reinit);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(lines_with("preconnect_gate bypass=cached_peripheral miss ble_id=M1 current_gen=1").size(), 1U);
}

TEST_F(GateTest, NameFallbackFollowsAMonitorToItsNewId) {
    add_monitor("OLD");
    // The padding and lower case differ from the advertised BLEsmart_0000ABCD on purpose: the name
    // fallback trims and ignores case.
    heard("OLD", 1s, " blesmart_0000abcd ");
    world_->reappear_as("OLD", "NEW");
    auto found = monitor_link::fresh_peripheral_lookup(*link_, "OLD", *adapter());
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ((*found)->id(), "NEW");
    EXPECT_EQ(lines_with("fresh_lookup found method=name_fallback ble_id=OLD expected_name=blesmart_0000abcd "
                         "resolved_id=NEW name=BLEsmart_0000ABCD")
                  .size(),
              1U);
    // The handle and the sighting are filed under the id the monitor has now, so later calls can
    // use NEW directly.
    EXPECT_TRUE(monitor_link::cached_peripheral_handle(*link_, "NEW"));
    EXPECT_TRUE(monitor_link::last_seen_snapshot(*link_, "NEW").age_ms);
}

TEST_F(GateTest, TwoMonitorsWithTheExpectedNameAreAmbiguous) {
    add_monitor("OLD");
    heard("OLD", 1s, "BLEsmart_0000ABCD");
    world_->reappear_as("OLD", "NEW1");
    // Both monitors carry the fixture's default name, so the name no longer identifies one of
    // them. The lookup must then fail, as picking either could reach the wrong monitor.
    add_monitor("NEW2");
    auto found = monitor_link::fresh_peripheral_lookup(*link_, "OLD", *adapter());
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(),
              "Peripheral handle not available from adapter yet (CoreBluetooth caching/race). Device "
              "was recently seen as 'BLEsmart_0000ABCD'. Put device in transfer mode (press TRANSFER "
              "so '-P-' flashes) and retry.");
    EXPECT_EQ(lines_with("fresh_lookup name_fallback ambiguous ble_id=OLD expected_name=BLEsmart_0000ABCD "
                         "candidates=NEW1:BLEsmart_0000ABCD, NEW2:BLEsmart_0000ABCD")
                  .size(),
              1U);
    // The lookup tries the name again after its short scan and meets the same ambiguity.
    EXPECT_EQ(lines_with("fresh_lookup short_scan name_fallback ambiguous").size(), 1U);
}

TEST_F(GateTest, LookupWithoutRecentSightingSkipsTheRescan) {
    // With no sighting on record the lookup gives up without a short scan, and the error asks for
    // transfer mode instead of blaming a caching race.
    auto found = monitor_link::fresh_peripheral_lookup(*link_, "NOPE", *adapter());
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(),
              "Device 'NOPE' not in adapter peripheral list and not recently seen. Ensure device is in "
              "transfer mode (press TRANSFER so '-P-' flashes).");
    EXPECT_EQ(lines_with("fresh_lookup not_found ble_id=NOPE short_scan=skipped last_seen_age_ms=None "
                         "reason=not_recently_seen")
                  .size(),
              1U);
}

TEST_F(GateTest, ConnectReinitialisesTheAdapterOnceWhenItsStreamDies) {
    add_bound_monitor("M1", "Ann");
    constexpr monitor_link::ConnectSteps steps{
        .event = "connect",
        .lines_name_ble_id = true,
        .connect_context = "connecting",
        .services_context = "connect",
        .advice = "Ensure the device is awake.",
    };

    // One dead adapter: the first attempt fails, the adapter is recreated and the second attempt
    // connects.
    world_->make_dead_adapters(1);
    auto connected = monitor_link::connect_gated(*link_, "M1", monitor_link::GatePass::first, steps);
    ASSERT_TRUE(connected) << connected.error();
    EXPECT_EQ(lines_with("reconnect_reinit cause=event_receiver_died state=adapter_recreate").size(), 1U);
    monitor_link::disconnect_quietly(*link_, **connected);

    // Two dead adapters: the replacement fails as well, and the error is returned because a call
    // recreates the adapter just once. The advice from steps is appended to the gate's message.
    world_->make_dead_adapters(2);
    link_->handles().clear();
    auto failed = monitor_link::connect_gated(*link_, "M2", monitor_link::GatePass::first, steps);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              "Device 'M2' preconnect event stream closed unexpectedly (reason=event_receiver_died "
              "scan_events_observed=0 blesmart_name_match=false). Ensure the device is awake.");
    // Counts over the whole test: one recreation from the successful call and one from the failed
    // call.
    EXPECT_EQ(lines_with("state=adapter_recreate").size(), 2U);
}

}  // namespace
