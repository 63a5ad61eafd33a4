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

}  // namespace util
