/*
 * Sends the computer's local time to a paired monitor and then records the monitor as seen. A
 * failing step returns early with its error, so the last-seen stamp is reached only after the
 * write has succeeded.
 */
#include "standard_bp/clock.h"

#include <fmt/format.h>

#include "ble/assigned_uuids.h"
#include "db/local_time.h"
#include "monitor_link/characteristics.h"
#include "monitor_link/link.h"
#include "monitor_store/pairing_store.h"
#include "standard_bp/codec/current_time.h"
#include "standard_bp/connection.h"

namespace standard_bp {

std::expected<void, std::string> set_clock(monitor_link::Link& link, const monitor_store::PairedDeviceRecord& record) {
    constexpr std::string_view kEvent = "standard_clock";
    // Captured once, before connecting: the connection time is not added.
    auto now = db::local_time_now();
    if (!now) return std::unexpected(now.error());
    {
        // The connection ends before the store is touched.
        auto connection = connect_standard(link, record.ble_id, kEvent);
        if (!connection) return std::unexpected(connection.error());
        auto clock = monitor_link::find_characteristic(**connection, ble::assigned::current_time_service,
                                                       ble::assigned::current_time);
        // Monitors without the characteristic and those that do not let it be written get the same
        // answer.
        if (!clock || !monitor_link::is_writable(clock->properties)) {
            monitor_link::link_debug(link, fmt::format("{} state=no_current_time", kEvent));
            return std::unexpected(std::string(kNoClockOverBluetooth));
        }
        // The year goes low byte first, 2025 as E9 07, and a Sunday goes out as 7.
        const auto value = codec::current_time_value(*now);
        // With a response, a refusal by the monitor comes back as an error here instead of passing
        // unnoticed.
        if (auto written =
                (*connection)->write(*clock, ble::Bytes(value.begin(), value.end()), ble::WriteType::with_response);
            !written)
            return std::unexpected(fmt::format("Failed to set the monitor's clock: {}", written.error().message));
        monitor_link::link_debug(link, fmt::format("{} state=written", kEvent));
    }
    // A store failure is returned to the caller although the clock is already set.
    return monitor_store::update_last_seen(record.ble_id);
}

}  // namespace standard_bp
