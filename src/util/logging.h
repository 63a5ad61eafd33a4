#pragma once

#include <memory>
#include <string_view>

#include <spdlog/logger.h>

namespace util {

/// Names of the process's log targets.
inline constexpr std::string_view kLibTarget = "moravelle_lib";
inline constexpr std::string_view kOmronTarget = "moravelle_lib::omron";

/// Installs the standard-error loggers with levels from `MORAVELLE_LOG` (default: error).
/// Later calls change nothing.
void init_logging();

/// The logger of a target; sets logging up on first use.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

/// Adds a sink that keeps, whatever `MORAVELLE_LOG` says, the monitor link's diagnostic lines
/// and the application's warnings (and whatever more the filter lets through). Call while no
/// other thread logs, as at start-up.
void add_diagnostics_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);
/// Takes a sink added by `add_diagnostics_sink` away again, with the levels it had raised.
void remove_diagnostics_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

}  // namespace util
