/*
 * Connects to a monitor through the connection steps shared with `monitor_link`, supplying the
 * wording for its messages, and then hands the connection on only if the peripheral lists the
 * Blood Pressure service.
 */
#include "standard_bp/connection.h"

#include <fmt/format.h>

#include "ble/assigned_uuids.h"
#include "monitor_link/link.h"

namespace standard_bp {

bool speaks_standard_profile(ble::Peripheral& peripheral) {
    for (const ble::Service& service : peripheral.services())
        if (service.uuid == ble::assigned::blood_pressure_service) return true;
    return false;
}

std::expected<monitor_link::ConnectionGuard, std::string> connect_standard(monitor_link::Link& link,
                                                                           std::string_view ble_id,
                                                                           std::string_view event) {
    const monitor_link::ConnectSteps steps{
        .event = event,
        .lines_name_ble_id = true,
        .connect_context = "connecting",
        .services_context = "connect",
        .advice = "Ensure the device is awake.",
    };
    auto connection = monitor_link::connect_gated(link, ble_id, monitor_link::GatePass::first, steps);
    if (!connection) return std::unexpected(connection.error());
    // The first `*` opens the expected and the second the guard. On refusal the guard stays in
    // this function and is destroyed with it, so the caller gets the error and no connection.
    if (!speaks_standard_profile(**connection))
        return std::unexpected(std::string("Device does not expose the Blood Pressure service. Wrong device?"));
    return connection;
}

}  // namespace standard_bp
