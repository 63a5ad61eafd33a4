/*
 * Answers questions about GATT characteristics: what their property bits permit, and which one
 * matches a service and characteristic UUID.
 */
#include "monitor_link/characteristics.h"

#include <fmt/format.h>

namespace monitor_link {

bool is_writable(std::uint8_t properties) {
    // Either bit is enough, so a characteristic offering only write-without-response counts as
    // writable.
    return (properties & (ble::property::write | ble::property::write_without_response)) != 0;
}

bool is_notifiable(std::uint8_t properties) {
    return (properties & (ble::property::notify | ble::property::indicate)) != 0;
}

std::string_view write_type_name(ble::WriteType type) {
    return type == ble::WriteType::with_response ? "with_response" : "without_response";
}

// Services must have been discovered on the peripheral first. Both UUIDs have to match, since one
// characteristic UUID may occur under several services; the first match wins.
std::expected<ble::Characteristic, std::string> find_characteristic(ble::Peripheral& peripheral,
                                                                    std::string_view service_uuid,
                                                                    std::string_view uuid) {
    for (ble::Characteristic& characteristic : peripheral.characteristics())
        if (characteristic.uuid == uuid && characteristic.service_uuid == service_uuid)
            return std::move(characteristic);
    return std::unexpected(fmt::format("Characteristic {} not found on service {}", uuid, service_uuid));
}

}  // namespace monitor_link
