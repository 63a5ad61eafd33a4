#include "bp_profile/connection.h"

#include <fmt/format.h>

#include "ble/assigned_uuids.h"
#include "omron/link/adapter.h"
#include "omron/link/gate.h"
#include "omron/link/link.h"

namespace bp_profile {

bool speaks_standard_profile(ble::Peripheral& peripheral) {
    for (const ble::Service& service : peripheral.services())
        if (service.uuid == ble::assigned::blood_pressure_service) return true;
    return false;
}

std::expected<ble::Characteristic, std::string> find_characteristic(ble::Peripheral& peripheral,
                                                                    std::string_view service_uuid,
                                                                    std::string_view uuid) {
    for (ble::Characteristic& characteristic : peripheral.characteristics())
        if (characteristic.uuid == uuid && characteristic.service_uuid == service_uuid)
            return std::move(characteristic);
    return std::unexpected(fmt::format("Characteristic {} not found on service {}", uuid, service_uuid));
}

std::expected<omron::ConnectionGuard, std::string> connect_standard(omron::Link& link, std::string_view ble_id,
                                                                    std::string_view event) {
    const omron::ConnectSteps steps{
        .event = event,
        .lines_name_ble_id = true,
        .connect_context = "connecting",
        .services_context = "connect",
        .advice = "Ensure the device is awake.",
    };
    omron::omron_debug(link, fmt::format("{} state=adapter_init ble_id={}", event, ble_id));
    auto adapter = omron::get_adapter(link);
    if (!adapter) return std::unexpected(adapter.error());
    omron::omron_debug(link, fmt::format("{} state=preconnect_scan_gate", event));
    auto peripheral = omron::find_peripheral_with_gate_reinit_once(link, ble_id, **adapter, omron::GatePass::first);
    if (!peripheral) return std::unexpected(fmt::format("{}. {}", peripheral.error(), steps.advice));
    auto connection = omron::open_connection(link, ble_id, std::move(*peripheral), steps);
    if (!connection) return std::unexpected(connection.error());
    if (!speaks_standard_profile(**connection))
        return std::unexpected(std::string("Device does not expose the Blood Pressure service. Wrong device?"));
    return connection;
}

}  // namespace bp_profile
