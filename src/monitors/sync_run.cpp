/*
 * Reads one or more monitors in turn and stores the readings and outcome of each as part of one
 * run. `sync_devices` first prepares every monitor, creates the run row for those that are ready,
 * then gives each a turn in `sync_participant`, which fetches over Bluetooth and then does the
 * database work. The last turn also ends the run row, so the count of earlier successes is handed
 * from turn to turn. A monitor's failure stays with that monitor and the next one still gets its
 * turn.
 */
#include "monitors/sync_run.h"

#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "db/restore_lock.h"
#include "monitor_link/diagnostics/error_codes.h"
#include "monitor_store/paired_registry.h"
#include "omron/protocol/pairing_key.h"
#include "omron/sync/sync_run_transfer.h"
#include "standard_bp/receive.h"

namespace monitors {
namespace {

using monitor_store::MonitorProtocol;
using monitor_store::SyncProgress;
using monitor_store::SyncProgressSink;

/// A monitor ready to take part in a run: its protocol, its key parsed (the maker's monitors)
/// and its `devices` row found.
struct Participant {
    // Leads a turn back to its entry in the outcome, since monitors that are not ready leave gaps:
    // if the second of three drops out, the participants carry 0 and 2.
    std::size_t index = 0;  // in the monitors asked for
    std::string ble_id;
    MonitorProtocol protocol = MonitorProtocol::omron;
    // Filled in for omron monitors only; `fetch` does not use it for the standard profile.
    omron::protocol::PairingKey key{};
    monitor_store::BoundDevice bound;
};

// Does the checks that need no Bluetooth, so a monitor that fails them drops out before the run
// row is created.
std::expected<Participant, std::string> prepare(std::size_t index, const std::string& ble_id) {
    auto record = monitor_store::load_paired_record_by_ble_id(ble_id);
    if (!record) return std::unexpected(record.error());
    Participant participant{.index = index, .ble_id = ble_id, .protocol = record->protocol, .key = {}, .bound = {}};
    if (record->protocol == MonitorProtocol::omron) {
        auto key = omron::protocol::parse_hex_key(record->pairing_key);
        if (!key) return std::unexpected(key.error());
        participant.key = *key;
    }
    auto bound = monitor_store::resolve_bound_device(*record);
    if (!bound) return std::unexpected(bound.error());
    participant.bound = *bound;
    return participant;
}

/// The monitor's readings, fetched in one session that has ended before the store is touched. The
/// maker's monitors skip nothing they report: an empty or invalid slot is no measurement.
std::expected<standard_bp::Received, std::string> fetch(monitor_link::Link& link, const Participant& monitor,
                                                        const SyncProgressSink& progress) {
    if (monitor.protocol == MonitorProtocol::standard)
        return standard_bp::receive_measurements(link, monitor.ble_id, progress);
    auto records = omron::fetch_records(link, monitor.ble_id, monitor.key, progress);
    if (!records) return std::unexpected(records.error());
    // A fetch from the maker's monitor either yields its records or fails as a whole, so only the
    // standard profile reports a transfer that was cut short.
    return standard_bp::Received{std::move(*records), 0, std::nullopt};
}

// Counts from its construction on the steady clock, which a change of the system time does not
// disturb. One clock serves the whole run, so a later monitor's figure includes the turns before
// it.
class RunClock {
public:
    std::int64_t elapsed_ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_)
            .count();
    }

private:
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

/// One monitor's turn: fetch its records, then store them or record why it failed. The last
/// monitor of the run also ends the run row, inside its own bookkeeping.
std::expected<SyncResult, std::string> sync_participant(monitor_link::Link& link, std::int64_t run_id,
                                                        const Participant& monitor, const RunClock& clock,
                                                        std::size_t succeeded_before, std::size_t targeted, bool last,
                                                        const SyncProgressSink& progress) {
    // Gives the closing values on the last turn and nothing on the others. `succeeded` must
    // already include this monitor if it synced: with 2 of 3 done before, the success path passes
    // 3 and gets "success", the failure path passes 2 and gets "partial_success".
    const auto run_end = [&](std::size_t succeeded, std::int64_t duration_ms) -> std::optional<monitor_store::RunEnd> {
        if (!last) return std::nullopt;
        return monitor_store::RunEnd{.overall_status = monitor_store::overall_status(succeeded, targeted),
                                     .duration_ms = duration_ms};
    };
    // The result holds views of these arguments, so the error string must outlive the bookkeeping
    // call that uses it.
    const auto failure = [&](std::string_view stage, std::string_view code, const std::string& error,
                             std::int64_t duration_ms) {
        return monitor_store::SyncFailure{.run_id = run_id,
                                          .device_id = monitor.bound.device_id,
                                          .person_id = monitor.bound.person_id,
                                          .stage = stage,
                                          .code = code,
                                          .message = error,
                                          .run_end = run_end(succeeded_before, duration_ms)};
    };
    const auto fail = [&](std::string_view stage, std::string_view code, const std::string& error,
                          std::int64_t duration_ms) {
        // The bookkeeping's own failure is not reported: the caller needs the text that ended the run.
        (void)monitor_store::finalize_sync_failure(failure(stage, code, error, duration_ms));
        return std::unexpected(error);
    };
    // Also used when the device row could not be started, so the stage "fetch" covers what fails
    // before storing. The code is derived from the error text.
    const auto fetch_failed = [&](const std::string& error) {
        return fail("fetch", monitor_link::diagnostics::classify_ble_error(error), error, clock.elapsed_ms());
    };

    // If the row cannot be set to 'running', the turn ends without opening a Bluetooth session.
    if (auto started = monitor_store::start_sync_run_device(run_id, monitor.bound.device_id); !started)
        return fetch_failed(started.error());
    auto fetched = fetch(link, monitor, progress);
    if (!fetched) return fetch_failed(fetched.error());
    // The transfer broke off, but the readings that arrived are kept: they are stored together
    // with the failure. The turn still counts as failed, however many were stored.
    if (fetched->cut_short) {
        const std::string& error = *fetched->cut_short;
        if (progress) progress({.stage = SyncProgress::Stage::storing});
        auto stored = monitor_store::finalize_sync_failure(
            failure("fetch", monitor_link::diagnostics::classify_ble_error(error), error, clock.elapsed_ms()),
            fetched->readings);
        // Storing what arrived failed too: at least the failure itself is recorded.
        if (!stored) return fetch_failed(error);
        // With nothing new stored the plain error is enough; otherwise the text gives the number,
        // so the user learns that the failed run did add readings.
        if (*stored == 0) return std::unexpected(error);
        return std::unexpected(fmt::format("Sync failed after {} new readings were stored: {}", *stored, error));
    }

    if (progress) progress({.stage = SyncProgress::Stage::storing});

    // A failed store records the same duration as the run it ends.
    const std::int64_t duration_ms = clock.elapsed_ms();
    // The 1 counts this monitor ahead of its own success, because the run row is written in the
    // same transaction. If that transaction fails, nothing of it remains, and the failure path
    // below ends the run with the count without it.
    auto inserted = monitor_store::finalize_sync_success({.run_id = run_id,
                                                          .device_id = monitor.bound.device_id,
                                                          .person_id = monitor.bound.person_id,
                                                          .ble_id = monitor.ble_id,
                                                          .run_end = run_end(succeeded_before + 1, duration_ms)},
                                                         fetched->readings);
    if (!inserted)
        return fail("insert", monitor_link::diagnostics::code::db_write_error, inserted.error(), duration_ms);
    // True only if nothing at all arrived: a skipped measurement or an impossible date shows that
    // the monitor did send something.
    const bool sent_nothing = monitor.protocol == MonitorProtocol::standard && fetched->readings.empty() &&
                              fetched->skipped == 0 && fetched->impossible_dates == 0;
    return SyncResult{.records_read = fetched->readings.size(),
                      .new_readings = *inserted,
                      .skipped = fetched->skipped,
                      .impossible_dates = fetched->impossible_dates,
                      .sent_nothing = sent_nothing};
}

}  // namespace

// Counts of zero are left out, and each added sentence brings its own leading space. For 5 read, 2
// new and 1 skipped: "5 records read, 2 new readings inserted. 1 measurement without a usable
// value or time stamp was skipped."
std::string counts_text(const SyncResult& result) {
    std::string text =
        fmt::format("{} records read, {} new readings inserted.", result.records_read, result.new_readings);
    if (result.skipped == 1) text += " 1 measurement without a usable value or time stamp was skipped.";
    if (result.skipped > 1)
        text += fmt::format(" {} measurements without a usable value or time stamp were skipped.", result.skipped);
    if (result.impossible_dates == 1) text += " 1 record with an impossible date was skipped.";
    if (result.impossible_dates > 1)
        text += fmt::format(" {} records with an impossible date were skipped.", result.impossible_dates);
    if (result.sent_nothing) text += " The monitor sent no stored measurements.";
    return text;
}

// Meant for a sync that succeeded, as `success` is fixed to true; an answer for a partly failed
// run has to overwrite it.
nlohmann::ordered_json to_json(const SyncResult& result) {
    nlohmann::ordered_json json;
    json["success"] = true;
    json["new_readings"] = result.new_readings;
    json["message"] = "Sync complete. " + counts_text(result);
    return json;
}

// The outcome has one entry per id asked for, in the same order, failed ones included. `finished`
// is called once for each, at once for those that are not ready and otherwise after their turn.
SyncRunOutcome sync_devices(monitor_link::Link& link, std::span<const std::string> ble_ids,
                            monitor_store::SyncTrigger trigger, const SyncRunObserver& observer) {
    SyncRunOutcome outcome;
    const auto finish = [&](const MonitorSync& monitor) {
        if (observer.finished) observer.finished(monitor);
    };
    // Held until the last monitor's readings are stored: who a monitor belongs to is read first.
    const auto restore_lock = db::RestoreLock::for_sync();
    std::vector<Participant> participants;
    std::vector<std::int64_t> device_ids;
    for (std::size_t i = 0; i < ble_ids.size(); ++i) {
        // Without the lock no monitor is prepared: each gets the lock's error, so there are no
        // participants and no run row.
        auto participant = restore_lock
                               ? prepare(i, ble_ids[i])
                               : std::expected<Participant, std::string>(std::unexpected(restore_lock.error()));
        // Added whether or not the monitor is ready, so that entry i belongs to id i, which
        // `Participant::index` relies on. The empty error is replaced just below or by the
        // monitor's turn.
        outcome.monitors.push_back({ble_ids[i], std::unexpected(std::string())});
        if (!participant) {
            outcome.monitors.back().result = std::unexpected(participant.error());
            finish(outcome.monitors.back());
            continue;
        }
        device_ids.push_back(participant->bound.device_id);
        participants.push_back(std::move(*participant));
    }

    std::size_t succeeded = 0;
    if (!participants.empty()) {
        // Takes the number asked for, not the number ready: with 3 asked for and 1 not ready, two
        // successes end as "partial_success".
        auto run_id = monitor_store::create_sync_run(trigger, ble_ids.size(), device_ids);
        // Started after the preparation, which is therefore not part of the run's duration.
        const RunClock clock;
        for (std::size_t turn = 0; turn < participants.size(); ++turn) {
            const Participant& monitor = participants[turn];
            MonitorSync& synced = outcome.monitors[monitor.index];
            // If the run row could not be created, no monitor is contacted and each participant
            // gets that error.
            if (run_id) {
                if (observer.started) observer.started(turn + 1, participants.size(), monitor.ble_id);
                // The last turn is that of the last participant, not of the last id asked for, so
                // the run row is ended even when the final monitors were not ready.
                synced.result = sync_participant(link, *run_id, monitor, clock, succeeded, ble_ids.size(),
                                                 turn + 1 == participants.size(), observer.progress);
            } else {
                synced.result = std::unexpected(run_id.error());
            }
            if (synced.result) ++succeeded;
            finish(synced);
        }
    }
    // Worked out from the results, not read back from the run row, so it also covers a call that
    // created none.
    outcome.overall_status = monitor_store::overall_status(succeeded, ble_ids.size());
    return outcome;
}

// A run of one monitor, whose outcome has exactly one entry, so `front()` is valid. The id is
// copied because the span needs a string to point at.
std::expected<SyncResult, std::string> sync_device(monitor_link::Link& link, std::string_view ble_id,
                                                   const SyncProgressSink& progress) {
    const std::string id(ble_id);
    SyncRunObserver observer;
    observer.progress = progress;
    return sync_devices(link, std::span(&id, 1), monitor_store::SyncTrigger::manual, observer).monitors.front().result;
}

}  // namespace monitors
