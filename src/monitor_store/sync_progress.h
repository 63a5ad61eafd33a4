#pragma once

// How far a synchronisation run has got, reported while it runs. A full read of a real
// monitor takes tens of seconds; callers show this so that the wait does not look like a hang.

#include <functional>
#include <string>
#include <string_view>

namespace monitor_store {

struct SyncProgress {
    enum class Stage { connecting, unlocking, reading_settings, reading_records, receiving_measurements, storing };

    Stage stage = Stage::connecting;
    /// Record blocks read so far and in all, while `stage` is `reading_records`; measurements
    /// received so far, while it is `receiving_measurements` (their number is not known ahead);
    /// 0 otherwise.
    unsigned done = 0;
    unsigned total = 0;
};

/// Called on the run's own thread, once per stage and once per record block read, so it must
/// return quickly and must not call back into the run.
using SyncProgressSink = std::function<void(const SyncProgress&)>;

/// "reading_records": the stage's name where it crosses the command bridge.
std::string_view stage_name(SyncProgress::Stage stage);

/// The line a user reads: "Connecting...", "Reading records 12/50", ...
std::string progress_text(const SyncProgress& progress);

}  // namespace monitor_store
