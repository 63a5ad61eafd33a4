/*
 * Renders the progress of a run in two forms: a fixed name for programs and a line for people.
 * Both switches list each stage and have no `default`, so a compiler can warn when a new stage is
 * left out; the returns after them serve values outside the enumeration.
 */
#include "monitor_store/sync_progress.h"

#include <fmt/format.h>

namespace monitor_store {

// The views point at string literals, so they stay valid for the whole program.
std::string_view stage_name(SyncProgress::Stage stage) {
    switch (stage) {
        case SyncProgress::Stage::connecting:
            return "connecting";
        case SyncProgress::Stage::unlocking:
            return "unlocking";
        case SyncProgress::Stage::reading_settings:
            return "reading_settings";
        case SyncProgress::Stage::reading_records:
            return "reading_records";
        case SyncProgress::Stage::receiving_measurements:
            return "receiving_measurements";
        case SyncProgress::Stage::storing:
            return "storing";
    }
    return "connecting";
}

std::string progress_text(const SyncProgress& progress) {
    switch (progress.stage) {
        case SyncProgress::Stage::connecting:
            return "Connecting...";
        case SyncProgress::Stage::unlocking:
            return "Unlocking...";
        case SyncProgress::Stage::reading_settings:
            return "Reading settings...";
        case SyncProgress::Stage::reading_records:
            return fmt::format("Reading records {}/{}", progress.done, progress.total);
        // There is no total to show here: with `done` at 3 the line is "Receiving measurements 3".
        case SyncProgress::Stage::receiving_measurements:
            return fmt::format("Receiving measurements {}", progress.done);
        case SyncProgress::Stage::storing:
            return "Storing readings...";
    }
    return "";
}

}  // namespace monitor_store
