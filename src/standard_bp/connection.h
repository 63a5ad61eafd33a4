#pragma once

// Reaching a monitor of the standard profile: the same gate and connection as every monitor,
// then its Blood Pressure service.

#include <expected>
#include <string>
#include <string_view>

#include "ble/central.h"
#include "monitor_link/connection.h"

namespace standard_bp {

/// Whether the discovered services include the Blood Pressure service.
bool speaks_standard_profile(ble::Peripheral& peripheral);

/// Gates, connects and discovers the monitor `ble_id`; it must show the Blood Pressure service.
/// `event` is the first word of the diagnostic lines.
std::expected<monitor_link::ConnectionGuard, std::string> connect_standard(monitor_link::Link& link,
                                                                           std::string_view ble_id,
                                                                           std::string_view event);

}  // namespace standard_bp
