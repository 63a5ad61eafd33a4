#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ble/central.h"
#include "monitor_link/diagnostics/debug_log.h"
#include "monitor_link/handle_cache.h"
#include "monitor_link/last_seen_cache.h"
#include "monitor_link/timings.h"

namespace monitor_link {

/// The monitor link's process-wide state: the central, the caches, the adapter
/// generation, the timings and the diagnostic echo. One per process (`main`), one per test.
class Link {
public:
    /// Product timings and echo switch, read from the environment once per process.
    explicit Link(std::shared_ptr<ble::Central> central);
    Link(std::shared_ptr<ble::Central> central, const Timings& timings, bool echo);
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    ble::Central& central() { return *central_; }
    const std::shared_ptr<ble::Central>& central_ptr() const { return central_; }
    const Timings& timings() const { return timings_; }
    const diagnostics::DebugLog& debug_log() const { return debug_log_; }

    ScanLastSeenCache& last_seen() { return last_seen_; }
    PeripheralHandleCache& handles() { return handles_; }
    /// ADAPTER_GEN: raised only by `increment_adapter_gen`.
    std::atomic<std::uint64_t>& adapter_gen() { return adapter_gen_; }

private:
    std::shared_ptr<ble::Central> central_;
    Timings timings_;
    diagnostics::DebugLog debug_log_;
    ScanLastSeenCache last_seen_;
    PeripheralHandleCache handles_;
    std::atomic<std::uint64_t> adapter_gen_{0};
};

/// One diagnostic line of the monitor link.
inline void link_debug(const Link& link, std::string_view message) { link.debug_log().line(message); }

/// The echo switch from the log filter, computed once per process.
bool environment_echo();

/// Whether OMRON_DEBUG_PAIR_PROBE is on; read afresh on every call.
bool pairing_probe_enabled();

}  // namespace monitor_link
