#pragma once

// Reaching a monitor of the standard profile: the same gate and connection as every monitor,
// then its Blood Pressure service.

#include <expected>
#include <string>
#include <string_view>

#include "ble/central.h"
#include "omron/link/connection.h"

namespace bp_profile {

/// Whether the discovered services include the Blood Pressure service.
bool speaks_standard_profile(ble::Peripheral& peripheral);

/// The characteristic `uuid` of the discovered service `service_uuid`.
std::expected<ble::Characteristic, std::string> find_characteristic(ble::Peripheral& peripheral,
                                                                    std::string_view service_uuid,
                                                                    std::string_view uuid);

/// Gates, connects and discovers the monitor `ble_id`; it must show the Blood Pressure service.
/// `event` is the first word of the diagnostic lines.
std::expected<omron::ConnectionGuard, std::string> connect_standard(omron::Link& link, std::string_view ble_id,
                                                                    std::string_view event);

}  // namespace bp_profile
