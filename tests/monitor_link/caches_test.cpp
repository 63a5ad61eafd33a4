/*
 * Pins how the link's in-memory caches forget what they hold: a short list of discovered names, a
 * table of last sightings and a table of peripheral handles. The expiry and eviction checks pass
 * in time points offset from t0, so ages of ten minutes are tested without sleeping. The handle
 * tests need a real ble::Peripheral, which handle_of takes from a simulated world. The last test
 * goes through a Link, whose adapter generation decides whether a stored handle may still be
 * handed out.
 */
#include <deque>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ble/sim/world.h"
#include "monitor_link/adapter.h"
#include "monitor_link/handle_cache.h"
#include "monitor_link/last_seen_cache.h"
#include "monitor_link/link.h"
#include "monitor_link/recent_names.h"

namespace {

using namespace std::chrono_literals;
using monitor_link::PeripheralHandleCache;
using monitor_link::ScanLastSeenCache;

const ble::Clock::time_point t0 = ble::Clock::now();

// The limits are, in order, the greatest age, the greatest number of entries and the number of
// marks between prunes.
ScanLastSeenCache last_seen_cache() { return ScanLastSeenCache({600s, 512, 32}); }

TEST(Names, RecentNamesKeepTheLastFive) {
    std::deque<std::string> names;
    // Six names meet a limit of five, so "a" drops off the front, and " b " is stored trimmed.
    for (const char* name : {"a", " b ", "c", "d", "e", "f"}) monitor_link::push_recent_discovered_name(names, name);
    EXPECT_EQ(names, (std::deque<std::string>{"b", "c", "d", "e", "f"}));
    // A name that is blank after trimming is ignored; if it were stored, "b" would be pushed out.
    monitor_link::push_recent_discovered_name(names, "  ");
    EXPECT_EQ(names.size(), 5U);
    EXPECT_EQ(names.front(), "b");
}

TEST(ScanLastSeenCache, KeepsLastNonBlankNameAndAge) {
    ScanLastSeenCache cache = last_seen_cache();
    EXPECT_FALSE(cache.snapshot("a", t0).age_ms);
    cache.mark("a", std::nullopt, t0);
    EXPECT_EQ(cache.snapshot("a", t0 + 1500ms).age_ms, 1500U);
    EXPECT_FALSE(cache.snapshot("a", t0).name);
    // Later marks without a usable name move the time but keep the name: the last mark is at 3 s,
    // so a snapshot at 3.25 s gives 250 ms.
    cache.mark("a", "  BLEsmart_1 ", t0 + 1s);
    cache.mark("a", " ", t0 + 2s);
    cache.mark("a", std::nullopt, t0 + 3s);
    const auto snapshot = cache.snapshot("a", t0 + 3s + 250ms);
    EXPECT_EQ(snapshot.name, "BLEsmart_1");
    EXPECT_EQ(snapshot.age_ms, 250U);
}

TEST(ScanLastSeenCache, PrunesEvery32MarksAndAtItsBound) {
    ScanLastSeenCache cache = last_seen_cache();
    cache.mark("old", std::nullopt, t0);
    cache.mark("edge", std::nullopt, t0 + 1s);
    const auto later = t0 + 601s;
    // Marks 3..31 prune nothing yet, so "old" (601 s) survives until the 32nd mark.
    for (int i = 3; i < 32; ++i) cache.mark("x", std::nullopt, later);
    EXPECT_TRUE(cache.snapshot("old", later).age_ms);
    // Two marks above and 29 from the loop make 31, so this one is the 32nd and sets off the
    // prune.
    cache.mark("x", std::nullopt, later);
    EXPECT_FALSE(cache.snapshot("old", later).age_ms);
    EXPECT_EQ(cache.snapshot("edge", later).age_ms, 600000U);  // exactly 600 s stays

    ScanLastSeenCache full = last_seen_cache();
    // Fills the cache exactly to its bound. The ids lie 1 ms apart, far below the age limit, so
    // what follows tests eviction by count alone.
    for (int i = 0; i < 512; ++i) full.mark("id" + std::to_string(i), std::nullopt, t0 + std::chrono::milliseconds(i));
    full.mark("id0", std::nullopt, t0 + 1s);  // id0 is now the most recent, id1 the least
    full.mark("new", std::nullopt, t0 + 2s);
    EXPECT_EQ(full.size(), 512U);
    EXPECT_FALSE(full.snapshot("id1", t0 + 2s).age_ms);
    EXPECT_TRUE(full.snapshot("id0", t0 + 2s).age_ms);
    EXPECT_TRUE(full.snapshot("new", t0 + 2s).age_ms);
}

// Returns null when the first adapter does not list the id.
std::shared_ptr<ble::Peripheral> handle_of(const std::shared_ptr<ble::sim::World>& world, const std::string& id) {
    ble::sim::MonitorConfig config;
    config.ble_id = id;
    world->add(config);
    auto adapters = world->adapters();
    auto peripherals = adapters->front()->peripherals();
    for (auto& p : *peripherals)
        if (p->id() == id) return p;
    return nullptr;
}

TEST(PeripheralHandleCache, BoundsAgeAndGeneration) {
    auto world = ble::sim::World::create();
    auto handle = handle_of(world, "AA");
    ASSERT_TRUE(handle);

    PeripheralHandleCache cache({600s, 128});
    for (int i = 0; i < 128; ++i) cache.store("id" + std::to_string(i), handle, 0, t0 + std::chrono::milliseconds(i));
    EXPECT_TRUE(cache.find("id0", 0, t0 + 1s).peripheral);  // a hit refreshes id0
    // This is the 129th entry, so the least recently used one, id1, has to go.
    cache.store("id128", handle, 0, t0 + 2s);
    EXPECT_EQ(cache.size(), 128U);
    EXPECT_FALSE(cache.find("id1", 0, t0 + 2s).peripheral);
    EXPECT_TRUE(cache.find("id0", 0, t0 + 2s).peripheral);

    PeripheralHandleCache aging({600s, 128});
    aging.store("a", handle, 0, t0);
    EXPECT_TRUE(aging.find("a", 0, t0 + 600s).peripheral);
    // The hit at 600 s restarted the age, so this lookup comes 600 s and 1 ms after it, just past
    // the limit.
    EXPECT_FALSE(aging.find("a", 0, t0 + 1200s + 1ms).peripheral);

    aging.store("b", handle, 3, t0);
    // A generation mismatch is a miss that reports the stored generation and also drops the entry.
    const auto stale = aging.find("b", 4, t0);
    EXPECT_FALSE(stale.peripheral);
    EXPECT_EQ(stale.stale_generation, 3U);
    EXPECT_EQ(aging.size(), 0U);
}

TEST(PeripheralHandleCache, AdapterGenerationBumpEvictsHandles) {
    auto world = ble::sim::World::create();
    auto handle = handle_of(world, "AA");
    monitor_link::Link link(world, monitor_link::Timings{}, false);
    monitor_link::cache_peripheral_handle(link, "AA", handle);
    EXPECT_EQ(monitor_link::cached_peripheral_handle(link, "AA"), handle);
    EXPECT_EQ(monitor_link::increment_adapter_gen(link, "test"), 1U);
    EXPECT_EQ(link.handles().size(), 0U);
    EXPECT_FALSE(monitor_link::cached_peripheral_handle(link, "AA"));

    // A handle stored under the old generation after the bump is still never handed out.
    link.handles().store("AA", handle, 0, ble::Clock::now());
    EXPECT_FALSE(monitor_link::cached_peripheral_handle(link, "AA"));
}

}  // namespace
