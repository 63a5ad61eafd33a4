/*
 * Runs one transfer from connecting to the final tally. `receive_measurements` connects, opens the
 * notification stream and subscribes, then passes stream and collector to `collect`, or to `drain`
 * when the subscription fails. The collector decodes each indication and holds the readings and
 * counts until `end` or `cut_short` moves them out, after which it is spent. Failures before the
 * subscription come back as plain errors; later ones travel inside `Received` beside the readings
 * that did arrive.
 */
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

/// Decodes one indication into `received`; the count of measurements so far goes to `report`.
class Collector {
public:
    // Reports a count of 0 at once, so the sink sees the receiving stage before the first
    // measurement.
    Collector(monitor_link::Link& link, const monitor_store::SyncProgressSink& progress)
        : link_(link), progress_(progress) {
        report();
    }

    // Counts before decoding, so skipped and repeated indications are in the total too and `index`
    // in the log starts at 1. Three different indications with the second truncated give a count
    // of 3, two readings and one skipped.
    void take(const ble::Notification& notification) {
        ++count_;
        report();
        auto measurement = codec::decode_measurement(notification.value);
        if (!measurement) {
            monitor_link::link_debug(
                link_, fmt::format("{} measurement_skipped index={} error={}", kEvent, count_, measurement.error()));
            ++received_.skipped;
            return;
        }
        // Only the last kept reading is compared with the new one: A, A, B is kept as A, B, but A,
        // B, A stays three readings.
        auto reading = codec::usable_reading(*measurement);
        if (reading) {
            // A monitor repeats an indication it did not see confirmed: the same measurement again.
            if (received_.readings.empty() || received_.readings.back() != *reading)
                received_.readings.push_back(std::move(*reading));
        } else if (reading.error() == monitor_store::NoReading::impossible_date) {
            monitor_link::link_debug(
                link_, fmt::format("{} measurement_skipped index={} reason=impossible_date", kEvent, count_));
            ++received_.impossible_dates;
        } else {
            monitor_link::link_debug(
                link_, fmt::format("{} measurement_skipped index={} reason=no_usable_value_or_time", kEvent, count_));
            ++received_.skipped;
        }
    }

    Received end(std::string_view reason) {
        monitor_link::link_debug(link_,
                                 fmt::format("{} state=transfer_end reason={} received={}", kEvent, reason, count_));
        return std::move(received_);
    }

    // Keeps the readings gathered so far and sets the error beside them, so the caller has to look
    // at `cut_short` to tell a partial transfer from a whole one.
    Received cut_short(std::string error) {
        monitor_link::link_debug(link_, fmt::format("{} state=transfer_failed received={}", kEvent, count_));
        received_.cut_short = std::move(error);
        return std::move(received_);
    }

private:
    void report() const {
        if (progress_) progress_({.stage = Stage::receiving_measurements, .done = count_});
    }

    monitor_link::Link& link_;
    // Held by reference, so the sink must outlive the collector.
    const monitor_store::SyncProgressSink& progress_;
    Received received_;
    unsigned count_ = 0;
};

bool is_measurement(const ble::Notification& notification) {
    return notification.uuid == ble::assigned::blood_pressure_measurement;
}

/// The measurements that arrive on `stream` until the monitor is quiet or gone.
Received collect(monitor_link::Link& link, ble::Stream<ble::Notification>& stream, Collector& collector) {
    const monitor_link::Timings& timings = link.timings();
    // Set once and never extended, unlike `quiet_from`, which each measurement moves forward.
    const auto limit = ble::Clock::now() + timings.measurement_transfer_limit;
    auto quiet_from = ble::Clock::now() + timings.measurement_first_wait;
    while (true) {
        // Checked before waiting: a monitor that never pauses keeps a wait from ever timing out.
        const auto now = ble::Clock::now();
        // Quiet is tested before the limit, so when both have passed the transfer counts as
        // finished, not as failed.
        if (now >= quiet_from) return collector.end("quiet");
        if (now >= limit)
            return collector.cut_short(
                fmt::format("Timeout waiting for the monitor to finish sending measurements ({}s)",
                            monitor_link::seconds_text(timings.measurement_transfer_limit)));
        // Sleeps no longer than the nearer of the two deadlines. With 3 s left until quiet and 2 s
        // until the limit, it wakes after 2 s.
        auto next = stream.next_until(std::min(quiet_from, limit));
        if (!next) {
            // A closed stream is a normal end here. After any other wait result the loop goes
            // round, and the checks at the top decide which deadline has passed.
            if (next.error() == ble::WaitEnd::closed) return collector.end("disconnected");
            continue;
        }
        // Skipped before `quiet_from` is moved, so notifications from other characteristics cannot
        // prolong the transfer.
        if (!is_measurement(*next)) continue;
        quiet_from = ble::Clock::now() + timings.measurement_settle;
        collector.take(*next);
    }
}

/// What arrived before a failed subscription answered: a monitor may start sending before the
/// answer, and what it sent counts as delivered.
Received drain(ble::Stream<ble::Notification>& stream, Collector& collector, std::string error) {
    // A deadline of now takes what is already waiting without waiting for more; the first empty
    // answer ends the loop.
    while (auto next = stream.next_until(ble::Clock::now()))
        if (is_measurement(*next)) collector.take(*next);
    return collector.cut_short(std::move(error));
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
    // Refused before the stream is opened, while nothing can have arrived yet, so a plain error
    // loses no readings.
    if (!monitor_link::is_notifiable(measurement->properties))
        return std::unexpected(fmt::format("Characteristic {} does not indicate (props={})", measurement->uuid,
                                           monitor_link::diagnostics::props_text(measurement->properties)));
    // Obtained before subscribing: the monitor starts sending the moment it is subscribed to.
    auto stream = device.notifications();
    if (!stream) return std::unexpected(fmt::format("Failed to get notification stream: {}", stream.error().message));
    monitor_link::link_debug(link, fmt::format("{} state=subscribe uuid={}", kEvent, measurement->uuid));
    Collector collector(link, progress);
    // From here on a failure must go through the collector, because returning a plain error would
    // drop measurements the monitor counts as delivered.
    if (auto subscribed = device.subscribe(*measurement); !subscribed)
        return drain(*stream, collector,
                     fmt::format("Failed to subscribe to blood pressure measurements {}: {}", measurement->uuid,
                                 subscribed.error().message));
    // The locals are destroyed in reverse order, so the stream goes before the connection it came
    // from.
    return collect(link, *stream, collector);
}

}  // namespace standard_bp
