/*
 * Declares helpers that read a characteristic's property bits, name a write type for texts, and
 * look up a characteristic by service and UUID.
 */
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "ble/central.h"

namespace monitor_link {

// `properties` is a mask of `ble::property` bits; one of the two write bits suffices.
bool is_writable(std::uint8_t properties);
// True for notify or indicate, so a caller that needs one in particular must test the bit itself.
bool is_notifiable(std::uint8_t properties);

/// "with_response" / "without_response".
std::string_view write_type_name(ble::WriteType type);

/// The characteristic `uuid` of the discovered service `service_uuid`.
std::expected<ble::Characteristic, std::string> find_characteristic(ble::Peripheral& peripheral,
                                                                    std::string_view service_uuid,
                                                                    std::string_view uuid);

}  // namespace monitor_link
