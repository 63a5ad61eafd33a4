#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ble/stream.h"

namespace monitor_link {

class Link;

/// When each Bluetooth id was last heard, and under which name. Bounded by age and
/// size, pruned at most once per `prune_interval` marks so marking stays cheap.
class ScanLastSeenCache {
public:
    struct Limits {
        std::chrono::seconds max_age;
        std::size_t capacity;
        unsigned prune_interval;
    };
    struct Snapshot {
        std::optional<std::uint64_t> age_ms;
        std::optional<std::string> name;
    };

    explicit ScanLastSeenCache(Limits limits) : limits_(limits) {}

    /// Records a sighting at `now`; a blank or absent name keeps the earlier one.
    void mark(std::string_view ble_id, std::optional<std::string_view> name, ble::Clock::time_point now);
    Snapshot snapshot(std::string_view ble_id, ble::Clock::time_point now) const;
    std::size_t size() const;

private:
    struct Entry {
        std::optional<std::string> name;
        ble::Clock::time_point last_seen;
    };
    void prune(ble::Clock::time_point now);

    Limits limits_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> entries_;
    unsigned marks_since_prune_ = 0;
};

/// The link's cache, at the current time.
void mark_ble_seen(Link& link, std::string_view ble_id, std::optional<std::string_view> name);
ScanLastSeenCache::Snapshot last_seen_snapshot(Link& link, std::string_view ble_id);

}  // namespace monitor_link
