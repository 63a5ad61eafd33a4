#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ble/central.h"

namespace monitor_link {

class Link;

/// Peripheral handles obtained recently, each stamped with the adapter generation it
/// belongs to so that a handle from before an adapter re-creation is never handed out.
class PeripheralHandleCache {
public:
    struct Limits {
        std::chrono::seconds max_age;
        std::size_t capacity;
    };
    struct Lookup {
        std::shared_ptr<ble::Peripheral> peripheral;    // null unless a current entry was found
        std::optional<std::uint64_t> stale_generation;  // set when an outdated entry was evicted
    };

    explicit PeripheralHandleCache(Limits limits) : limits_(limits) {}

    void store(std::string_view ble_id, std::shared_ptr<ble::Peripheral> peripheral, std::uint64_t generation,
               ble::Clock::time_point now);
    /// A hit refreshes the entry; an entry of another generation is removed.
    Lookup find(std::string_view ble_id, std::uint64_t current_generation, ble::Clock::time_point now);
    void drop(std::string_view ble_id);
    /// Empties the cache; returns how many entries it removed.
    std::size_t clear();
    std::size_t size() const;

private:
    struct Entry {
        std::uint64_t generation;
        std::shared_ptr<ble::Peripheral> peripheral;
        ble::Clock::time_point cached_at;
    };
    void prune(ble::Clock::time_point now);

    Limits limits_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> entries_;
};

void cache_peripheral_handle(Link& link, std::string_view ble_id, std::shared_ptr<ble::Peripheral> peripheral);
/// The cached handle of the current adapter generation; null when there is none.
std::shared_ptr<ble::Peripheral> cached_peripheral_handle(Link& link, std::string_view ble_id);
void drop_cached_peripheral_handle(Link& link, std::string_view ble_id);

}  // namespace monitor_link
