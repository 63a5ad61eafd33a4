/*
 * Remembers when each BLE id was last heard and under which name, guarded by one mutex. Marking
 * updates an entry and occasionally prunes the map; snapshots only read, turning the stored time
 * into an age.
 */
#include "monitor_link/last_seen_cache.h"

#include <algorithm>
#include <vector>

#include "monitor_link/link.h"
#include "monitor_link/recent_names.h"
#include "util/text.h"

namespace monitor_link {

void ScanLastSeenCache::mark(std::string_view ble_id, std::optional<std::string_view> name,
                             ble::Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(ble_id);
    if (it == entries_.end()) it = entries_.emplace(std::string(ble_id), Entry{std::nullopt, now}).first;
    it->second.last_seen = now;
    if (name) {
        // A missing name, or one that trims to nothing, keeps the stored name, so a nameless
        // sighting does not erase what is known.
        const std::string_view trimmed = util::trim(*name);
        if (!trimmed.empty()) it->second.name = std::string(trimmed);
    }
    ++marks_since_prune_;
    // Pruning scans the whole map, so it waits for prune_interval marks unless capacity is
    // exceeded. Until then a snapshot can report an age above max_age.
    if (marks_since_prune_ >= limits_.prune_interval || entries_.size() > limits_.capacity) prune(now);
}

// Runs with mutex_ already held by mark.
void ScanLastSeenCache::prune(ble::Clock::time_point now) {
    std::erase_if(entries_, [&](const auto& item) { return now - item.second.last_seen > limits_.max_age; });
    if (entries_.size() > limits_.capacity) {
        std::vector<std::pair<ble::Clock::time_point, std::string>> by_age;
        by_age.reserve(entries_.size());
        for (const auto& [id, entry] : entries_) by_age.emplace_back(entry.last_seen, id);
        // With capacity 100 and 101 entries, excess is 1 and the entry heard longest ago is
        // removed.
        const auto excess = static_cast<std::ptrdiff_t>(entries_.size() - limits_.capacity);
        std::ranges::nth_element(by_age, by_age.begin() + excess);
        for (auto it = by_age.begin(); it != by_age.begin() + excess; ++it) entries_.erase(it->second);
    }
    marks_since_prune_ = 0;
}

ScanLastSeenCache::Snapshot ScanLastSeenCache::snapshot(std::string_view ble_id, ble::Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(ble_id);
    // An unknown id gives a snapshot without age or name, which callers read as never seen.
    if (it == entries_.end()) return {};
    // Clamped so that a time before last_seen gives 0, not a huge unsigned age.
    const auto age = std::max(now - it->second.last_seen, ble::Clock::duration::zero());
    return {static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(age).count()),
            it->second.name};
}

std::size_t ScanLastSeenCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void mark_ble_seen(Link& link, std::string_view ble_id, std::optional<std::string_view> name) {
    link.last_seen().mark(ble_id, name, ble::Clock::now());
}

ScanLastSeenCache::Snapshot last_seen_snapshot(Link& link, std::string_view ble_id) {
    return link.last_seen().snapshot(ble_id, ble::Clock::now());
}

}  // namespace monitor_link
