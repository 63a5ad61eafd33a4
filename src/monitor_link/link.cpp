/*
 * Builds the link's shared state and reads the switches that shape it from the environment. A Link
 * built from a central alone takes its timings and echo from function-local statics, so two such
 * links in one process get equal values; the three-argument constructor takes both from its
 * caller.
 */
#include "monitor_link/link.h"

#include <cstdlib>

#include "monitor_link/diagnostics/env_duration.h"
#include "util/text.h"

namespace monitor_link {

const Timings& environment_timings() {
    // Read once: later changes of the environment have no effect.
    static const Timings timings = [] {
        Timings t;
        t.gate_scan_timeout = diagnostics::parse_env_duration_ms("OMRON_SCAN_GATE_TIMEOUT_MS", t.gate_scan_timeout);
        t.gate_freshness = diagnostics::parse_env_duration_ms("OMRON_SCAN_FRESHNESS_MS", t.gate_freshness);
        return t;
    }();
    return timings;
}

bool environment_echo() {
    static const bool echo = diagnostics::echo_requested(std::getenv("MORAVELLE_LOG"));
    return echo;
}

// Letter case does not matter, so "TRUE" and "On" count as on; an unset variable or another word,
// such as "2", is off.
bool pairing_probe_enabled() {
    const char* raw = std::getenv("OMRON_DEBUG_PAIR_PROBE");
    if (raw == nullptr) return false;
    const std::string value = util::utf8_lower(raw);
    return value == "1" || value == "on" || value == "yes" || value == "true";
}

Link::Link(std::shared_ptr<ble::Central> central)
    : Link(std::move(central), environment_timings(), environment_echo()) {}

// Both caches share one maximum age but have separate capacities.
Link::Link(std::shared_ptr<ble::Central> central, const Timings& timings, bool echo)
    : central_(std::move(central)),
      timings_(timings),
      debug_log_(echo),
      last_seen_({timings.cache_max_age, timings.last_seen_capacity, timings.last_seen_prune_interval}),
      handles_({timings.cache_max_age, timings.handle_capacity}) {}

}  // namespace monitor_link
