#pragma once

#include <string_view>

#include "ble/central.h"
#include "monitor_link/diagnostics/debug_log.h"

namespace monitor_link::diagnostics {

/// One diagnostic line per discovered service, each followed by one per characteristic,
/// both in ascending UUID order.
void log_discovered_services(const DebugLog& log, ble::Peripheral& peripheral, std::string_view context);

}  // namespace monitor_link::diagnostics
