#pragma once

// Which process is doing each synchronisation run, so that runs a dead process left 'running'
// can be told from runs that another live process is still doing.

#include <cstdint>
#include <expected>
#include <string>

#include "db/connection.h"

namespace db {

/// Code and message recorded against a run whose process died before finishing it.
inline constexpr const char* kInterruptedRunStep = "interrupted";
inline constexpr const char* kInterruptedRunCode = "UNKNOWN_ERROR";
inline constexpr const char* kInterruptedRunMessage =
    "Sync interrupted: the application stopped before the run finished.";

/// Records this process as the owner of `run_id`; call in the transaction that creates the run,
/// or another process could take the run for abandoned before it is claimed.
std::expected<void, std::string> claim_sync_run(Connection& connection, std::int64_t run_id, std::string_view what);

/// Forgets the owner of a finished run; call in the transaction that finishes it.
std::expected<void, std::string> release_sync_run(Connection& connection, std::int64_t run_id, std::string_view what);

/// Closes as failed every run left 'running' by a process that has died (and, once, every
/// 'running' run from before owners were recorded), with the step, code and message above.
/// The number of runs closed.
std::expected<int, std::string> close_abandoned_sync_runs(Connection& connection);

/// Closes, as above, every run still 'running' in a copy of the store (a backup being restored):
/// whoever was doing them writes to another file. The number of runs closed.
std::expected<int, std::string> close_copied_sync_runs(Connection& copy);

}  // namespace db
