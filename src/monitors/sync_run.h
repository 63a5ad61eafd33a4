#pragma once

// Synchronisation runs: each paired, bound monitor's readings fetched by the protocol it speaks
// (the maker's whole record memory, or a standard monitor's indicated measurements) and filed as
// readings of the person it is bound to, with the run recorded in `sync_runs`.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "monitor_store/sync_progress.h"
#include "monitor_store/sync_run_store.h"

namespace monitor_link {
class Link;
}  // namespace monitor_link

namespace monitors {

struct SyncResult {
    std::uint64_t records_read = 0;
    std::uint64_t new_readings = 0;
    /// A standard monitor's measurements without a usable value or time stamp.
    std::uint64_t skipped = 0;
    /// Records of either kind dated on a day the calendar does not have.
    std::uint64_t impossible_dates = 0;
    /// A standard monitor sent nothing at all: the user may not have measured since the last run.
    bool sent_nothing = false;
};

/// "2 records read, 1 new readings inserted.", then the records skipped and a monitor that sent nothing, when so.
std::string counts_text(const SyncResult& result);

nlohmann::ordered_json to_json(const SyncResult& result);

struct MonitorSync {
    std::string ble_id;
    std::expected<SyncResult, std::string> result;
};

struct SyncRunOutcome {
    std::string_view overall_status;
    std::vector<MonitorSync> monitors;  // in the order asked
};

/// What a caller hears while a run goes on; either may be left empty.
struct SyncRunObserver {
    /// A monitor's turn begins: its position from 1 among the monitors taking part.
    std::function<void(std::size_t position, std::size_t count, std::string_view ble_id)> started = {};
    /// A monitor is done with: synced, failed, or unable to take part.
    std::function<void(const MonitorSync& monitor)> finished = {};
    /// The stage of the monitor whose turn it is.
    monitor_store::SyncProgressSink progress = {};
};

/// One run over several monitors, one after another; each monitor's readings are stored in a
/// transaction of their own, so one monitor's failure never costs another's readings. A monitor
/// that is not paired, enabled and bound fails before the run and has no row in it; when no
/// monitor can take part, no run is recorded.
SyncRunOutcome sync_devices(monitor_link::Link& link, std::span<const std::string> ble_ids,
                            monitor_store::SyncTrigger trigger, const SyncRunObserver& observer = {});

/// A manual run of one monitor. Every failure after the run rows exist is recorded against the
/// run and the device; the returned text is the one that ended the run.
std::expected<SyncResult, std::string> sync_device(monitor_link::Link& link, std::string_view ble_id,
                                                   const monitor_store::SyncProgressSink& progress = {});

}  // namespace monitors
