/*
 * Selects the Bluetooth adapter for an operation and moves the link to a new adapter generation.
 * Raising the generation also empties the link's handle cache, so handles stored under the
 * previous one are not reused.
 */
#include "monitor_link/adapter.h"

#include <fmt/format.h>

#include "monitor_link/link.h"

namespace monitor_link {

std::expected<AdapterPtr, std::string> get_adapter(Link& link) {
    auto adapters = link.central().adapters();
    if (!adapters) return std::unexpected(fmt::format("Failed to list BLE adapters: {}", adapters.error().message));
    if (adapters->empty()) return std::unexpected(std::string("No BLE adapter found. Is Bluetooth enabled?"));
    // With several adapters, the first in the listed order is taken.
    return adapters->front();
}

std::uint64_t increment_adapter_gen(Link& link, std::string_view cause) {
    // `fetch_add` returns the value before the addition, so the new generation is computed from it
    // instead of being read again, when another thread might have raised it further.
    const std::uint64_t old_gen = link.adapter_gen().fetch_add(1);
    const std::uint64_t new_gen = old_gen + 1;
    link_debug(link, fmt::format("adapter_gen incremented old={} new={} cause={}", old_gen, new_gen, cause));
    if (const std::size_t evicted = link.handles().clear(); evicted > 0) {
        link_debug(link, fmt::format("cached_peripheral evicted reason=adapter_gen_bump evicted_count={} new_gen={}",
                                     evicted, new_gen));
    }
    return new_gen;
}

}  // namespace monitor_link
