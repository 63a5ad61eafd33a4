/*
 * Keeps peripheral handles by BLE id under one mutex and hands one out only while its adapter
 * generation is current and its age within the limit. Storing and finding both prune the map, so
 * no timer is needed. The free functions at the end supply the link's generation and the current
 * time.
 */
#include "monitor_link/handle_cache.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "monitor_link/link.h"

namespace monitor_link {

void PeripheralHandleCache::store(std::string_view ble_id, std::shared_ptr<ble::Peripheral> peripheral,
                                  std::uint64_t generation, ble::Clock::time_point now) {
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(std::string(ble_id), Entry{generation, std::move(peripheral), now});
    // Pruning after the insertion keeps the map within capacity; the new entry has age zero, so
    // others normally go first.
    prune(now);
}

PeripheralHandleCache::Lookup PeripheralHandleCache::find(std::string_view ble_id, std::uint64_t current_generation,
                                                          ble::Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Expired entries must go before the lookup, or a hit would renew one that is already too old.
    prune(now);
    const auto it = entries_.find(ble_id);
    if (it == entries_.end()) return {};
    if (it->second.generation != current_generation) {
        // Copied first, because erasing the entry invalidates the iterator.
        const std::uint64_t stale = it->second.generation;
        entries_.erase(it);
        return {nullptr, stale};
    }
    it->second.cached_at = now;
    return {it->second.peripheral, std::nullopt};
}

void PeripheralHandleCache::drop(std::string_view ble_id) {
    std::lock_guard lock(mutex_);
    if (const auto it = entries_.find(ble_id); it != entries_.end()) entries_.erase(it);
}

std::size_t PeripheralHandleCache::clear() {
    std::lock_guard lock(mutex_);
    const std::size_t count = entries_.size();
    entries_.clear();
    return count;
}

std::size_t PeripheralHandleCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// Callers must hold mutex_, which is not recursive and so cannot be locked again here.
void PeripheralHandleCache::prune(ble::Clock::time_point now) {
    std::erase_if(entries_, [&](const auto& item) { return now - item.second.cached_at > limits_.max_age; });
    if (entries_.size() <= limits_.capacity) return;
    std::vector<std::pair<ble::Clock::time_point, std::string>> by_age;
    by_age.reserve(entries_.size());
    for (const auto& [id, entry] : entries_) by_age.emplace_back(entry.cached_at, id);
    const auto excess = static_cast<std::ptrdiff_t>(entries_.size() - limits_.capacity);
    // Only the oldest entries need to come first, not a full sort. With capacity 3 and 5 entries,
    // excess is 2 and the two with the earliest cached_at are erased.
    std::ranges::nth_element(by_age, by_age.begin() + excess);
    for (auto it = by_age.begin(); it != by_age.begin() + excess; ++it) entries_.erase(it->second);
}

void cache_peripheral_handle(Link& link, std::string_view ble_id, std::shared_ptr<ble::Peripheral> peripheral) {
    link.handles().store(ble_id, std::move(peripheral), link.adapter_gen().load(), ble::Clock::now());
}

std::shared_ptr<ble::Peripheral> cached_peripheral_handle(Link& link, std::string_view ble_id) {
    // The generation is read before the lock: a bump in between makes the entry look stale.
    const std::uint64_t current = link.adapter_gen().load();
    auto found = link.handles().find(ble_id, current, ble::Clock::now());
    if (found.stale_generation) {
        link_debug(link,
                   fmt::format("cached_peripheral evicted reason=stale_gen ble_id={} cached_gen={} current_gen={}",
                               ble_id, *found.stale_generation, current));
    }
    // The explicit move is needed because a member of a local object is not moved implicitly on
    // return.
    return std::move(found.peripheral);
}

void drop_cached_peripheral_handle(Link& link, std::string_view ble_id) { link.handles().drop(ble_id); }

}  // namespace monitor_link
