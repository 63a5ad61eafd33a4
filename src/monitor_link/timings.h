#pragma once

#include <chrono>
#include <cstddef>

namespace monitor_link {

using std::chrono::milliseconds;

/// Every wait, pause and bound of the monitor link, with the product's values as defaults.
/// Tests pass small values; nothing else changes them.
struct Timings {
    // Connection and transport.
    milliseconds connect{12000};
    milliseconds subscribe_pause{500};
    milliseconds unlock_wait{10000};
    milliseconds command_wait{10000};
    milliseconds end_transmission_wait{5000};
    milliseconds disconnect_request{2000};
    milliseconds settle_total{2000};
    milliseconds settle_poll{500};
    milliseconds settle_pause{200};

    // Pairing, record transfer and the registry's refresh.
    milliseconds enter_pairing_type_pause{250};
    milliseconds enter_pairing_attempt_pause{3000};
    milliseconds key_accepted_pause{500};
    milliseconds bond{30000};  // pairing with the monitor's link before its key is programmed
    milliseconds retry_pause{200};
    milliseconds start_recovery_pause{200};
    milliseconds refresh_scan{3000};

    // A standard monitor's measurements: the first may take a while after subscribing (some
    // monitors wake their memory first); then the transfer ends once the monitor has been quiet
    // the settling time, and a monitor still sending after the limit has failed.
    milliseconds measurement_first_wait{10000};
    milliseconds measurement_settle{3000};
    milliseconds measurement_transfer_limit{120000};

    // Scanning and lookup.
    milliseconds scan{8000};
    milliseconds rescan{3000};
    milliseconds reinit_scan_pulse{300};
    milliseconds gate_scan_timeout{15000};  // OMRON_SCAN_GATE_TIMEOUT_MS
    milliseconds gate_freshness{10000};     // OMRON_SCAN_FRESHNESS_MS
    milliseconds skip_scan_age{20000};      // a sighting this recent skips the gate's scan
    milliseconds recent_age{60000};         // a sighting this recent counts for fallbacks

    // The characteristic dump and the pairing probe.
    milliseconds dump_scan{3000};
    milliseconds probe_wait{6000};
    milliseconds probe_pause{300};

    // Bounds of the process-wide caches.
    std::chrono::seconds cache_max_age{600};
    std::size_t last_seen_capacity = 512;
    std::size_t handle_capacity = 128;
    unsigned last_seen_prune_interval = 32;
};

/// Product timings with the two gate durations read from the environment, once per process.
const Timings& environment_timings();

}  // namespace monitor_link
