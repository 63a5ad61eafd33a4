#include "standard_bp/receive.h"

#include <algorithm>

#include <fmt/format.h>

#include "ble/assigned_uuids.h"
#include "monitor_link/characteristics.h"
#include "monitor_link/diagnostics/property_names.h"
#include "monitor_link/link.h"
#include "standard_bp/codec/measurement.h"
#include "standard_bp/connection.h"

namespace standard_bp {
namespace {

using Stage = monitor_store::SyncProgress::Stage;

constexpr std::string_view kEvent = "standard_sync";

/// The measurements that arrive on `stream` until the monitor is quiet or gone.
std::expected<Received, std::string> collect(monitor_link::Link& link, ble::Stream<ble::Notification>& stream,
                                             const monitor_store::SyncProgressSink& progress) {
    const monitor_link::Timings& timings = link.timings();
    const auto report = [&progress](unsigned count) {
        if (progress) progress({.stage = Stage::receiving_measurements, .done = count});
    };
    Received received;
    unsigned count = 0;
    report(count);
    const auto limit = ble::Clock::now() + timings.measurement_transfer_limit;
    auto quiet_from = ble::Clock::now() + timings.measurement_settle;
    while (true) {
        // Checked before waiting: a monitor that never pauses keeps a wait from ever timing out.
        const auto now = ble::Clock::now();
        if (now >= quiet_from) {
            monitor_link::link_debug(link,
                                     fmt::format("{} state=transfer_end reason=quiet received={}", kEvent, count));
            return received;
        }
        if (now >= limit)
            return std::unexpected(fmt::format("Timeout waiting for the monitor to finish sending measurements ({}s)",
                                               monitor_link::seconds_text(timings.measurement_transfer_limit)));
        auto next = stream.next_until(std::min(quiet_from, limit));
        if (!next) {
            if (next.error() == ble::WaitEnd::closed) {
                monitor_link::link_debug(
                    link, fmt::format("{} state=transfer_end reason=disconnected received={}", kEvent, count));
                return received;
            }
            continue;
        }
        if (next->uuid != ble::assigned::blood_pressure_measurement) continue;
        quiet_from = ble::Clock::now() + timings.measurement_settle;
        report(++count);
        auto measurement = codec::decode_measurement(next->value);
        if (!measurement) {
            monitor_link::link_debug(
                link, fmt::format("{} measurement_skipped index={} error={}", kEvent, count, measurement.error()));
            ++received.skipped;
            continue;
        }
        if (auto reading = codec::usable_reading(*measurement)) {
            received.readings.push_back(std::move(*reading));
        } else {
            monitor_link::link_debug(
                link, fmt::format("{} measurement_skipped index={} reason=no_usable_value_or_time", kEvent, count));
            ++received.skipped;
        }
    }
}

}  // namespace

std::expected<Received, std::string> receive_measurements(monitor_link::Link& link, std::string_view ble_id,
                                                          const monitor_store::SyncProgressSink& progress) {
    if (progress) progress({.stage = Stage::connecting});
    auto connection = connect_standard(link, ble_id, kEvent);
    if (!connection) return std::unexpected(connection.error());
    ble::Peripheral& device = **connection;

    auto measurement = monitor_link::find_characteristic(device, ble::assigned::blood_pressure_service,
                                                         ble::assigned::blood_pressure_measurement);
    if (!measurement) return std::unexpected(measurement.error());
    if (!monitor_link::is_notifiable(measurement->properties))
        return std::unexpected(fmt::format("Characteristic {} does not indicate (props={})", measurement->uuid,
                                           monitor_link::diagnostics::props_text(measurement->properties)));
    // Obtained before subscribing: the monitor starts sending the moment it is subscribed to.
    auto stream = device.notifications();
    if (!stream) return std::unexpected(fmt::format("Failed to get notification stream: {}", stream.error().message));
    monitor_link::link_debug(link, fmt::format("{} state=subscribe uuid={}", kEvent, measurement->uuid));
    if (auto subscribed = device.subscribe(*measurement); !subscribed)
        return std::unexpected(fmt::format("Failed to subscribe to blood pressure measurements {}: {}",
                                           measurement->uuid, subscribed.error().message));
    return collect(link, *stream, progress);
}

}  // namespace standard_bp
