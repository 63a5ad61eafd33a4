#pragma once

// A synchronisation's transfer from a standard monitor: it indicates every measurement it holds
// once the central subscribes, and the transfer ends when it has been quiet for the settling time
// (the first wait before its first measurement) or drops the link.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor_store/bp_record.h"
#include "monitor_store/sync_progress.h"

namespace monitor_link {
class Link;
}  // namespace monitor_link

namespace standard_bp {

struct Received : monitor_store::MonitorRecords {
    /// Measurements without a usable pressure or time stamp (or unreadable), which are not stored;
    /// those with an impossible date are counted apart.
    std::uint64_t skipped = 0;
    /// Why the transfer failed after `readings` arrived. The monitor takes an indication it
    /// confirmed as delivered, so what arrived is kept even then.
    std::optional<std::string> cut_short;
};

/// Connects, subscribes to the measurements and collects them, whatever user each is of; the
/// connection has ended when this returns. Reports "receiving measurements" with the count so far.
/// A failure once measurements may have arrived is `Received::cut_short`, not an error.
std::expected<Received, std::string> receive_measurements(monitor_link::Link& link, std::string_view ble_id,
                                                          const monitor_store::SyncProgressSink& progress = {});

}  // namespace standard_bp
