/*
 * Runs one synchronisation from the stored pairing to the stored readings. sync_device looks up
 * the pairing, parses its key, resolves the bound device and creates the run row, then fetches the
 * records over the link and files them. Once the run row exists, a failed fetch or insert passes
 * through one helper that hands stage, code and duration to the bookkeeping before returning the
 * text.
 */
#include "omron/sync_run.h"

#include <chrono>

#include <fmt/format.h>

#include "omron/connection.h"
#include "omron/diagnostics/error_codes.h"
#include "omron/link.h"
#include "omron/paired_registry.h"
#include "omron/protocol/frames.h"
#include "omron/protocol/hex.h"
#include "omron/sync_run_store.h"
#include "omron/sync_run_transfer.h"
#include "omron/transport.h"

namespace omron {

// The ordered JSON type keeps the keys in the order they are set here.
nlohmann::ordered_json to_json(const SyncResult& result) {
    nlohmann::ordered_json json;
    json["success"] = true;
    json["new_readings"] = result.new_readings;
    json["message"] = fmt::format("Sync complete. {} records read, {} new readings inserted.", result.records_read,
                                  result.new_readings);
    return json;
}

namespace {

/// The monitor's records, read in one session that has ended before the store is touched.
std::expected<std::vector<protocol::BpRecord>, std::string> fetch_records(Link& link, std::string_view ble_id,
                                                                          const protocol::PairingKey& key,
                                                                          const SyncProgressSink& progress) {
    if (progress) progress({.stage = SyncProgress::Stage::connecting});
    auto session = connect_and_unlock(link, ble_id, key, [&progress] {
        if (progress) progress({.stage = SyncProgress::Stage::unlocking});
    });
    if (!session) return std::unexpected(session.error());
    return read_monitor_records(link, session->peripheral(), progress);
}

}  // namespace

std::expected<SyncResult, std::string> sync_device(Link& link, std::string_view ble_id,
                                                   const SyncProgressSink& progress) {
    // These steps return their errors directly, as there is no run row yet to record them against.
    // create_sync_run comes last so that a missing pairing, a bad key or an unbound device leaves
    // no row behind.
    auto record = load_paired_record_by_ble_id(ble_id);
    if (!record) return std::unexpected(record.error());
    auto key = protocol::parse_hex_key(record->pairing_key);
    if (!key) return std::unexpected(key.error());
    auto bound = resolve_bound_device(*record);
    if (!bound) return std::unexpected(bound.error());
    auto run_id = create_sync_run(bound->device_id);
    if (!run_id) return std::unexpected(run_id.error());

    // A steady clock keeps the duration right if the system time is changed during the run.
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed_ms = [started] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    };
    // The duration is a parameter because a failed fetch measures it at the moment of failure,
    // while a failed insert passes the value already taken. The run id and the bound device were
    // checked above, so both can be dereferenced here.
    const auto fail = [&](std::string_view stage, std::string_view code, const std::string& error,
                          std::int64_t duration_ms) {
        // The bookkeeping's own failure is not reported: the page needs the text that ended the run.
        (void)finalize_sync_failure({.run_id = *run_id,
                                     .device_id = bound->device_id,
                                     .stage = stage,
                                     .code = code,
                                     .message = error,
                                     .duration_ms = duration_ms});
        return std::unexpected(error);
    };
    // The code is derived from the error text alone, so rewording a link error can change what is
    // recorded.
    const auto fetch_failed = [&](const std::string& error) {
        return fail("fetch", diagnostics::classify_ble_error(error), error, elapsed_ms());
    };

    auto records = fetch_records(link, ble_id, *key, progress);
    if (!records) return fetch_failed(records.error());

    if (progress) progress({.stage = SyncProgress::Stage::storing});
    // A failed store records the same duration as the run it ends.
    const std::int64_t duration_ms = elapsed_ms();
    auto inserted = finalize_sync_success({.run_id = *run_id,
                                           .device_id = bound->device_id,
                                           .person_id = bound->person_id,
                                           .ble_id = ble_id,
                                           .duration_ms = duration_ms},
                                          *records);
    // The failed insert left nothing in the store, so the failure is written to the run in a call
    // of its own.
    if (!inserted) return fail("insert", diagnostics::code::db_write_error, inserted.error(), duration_ms);
    // The counts differ when readings were already stored: 200 read with 197 known gives 3 new.
    return SyncResult{.records_read = records->size(), .new_readings = *inserted};
}

}  // namespace omron
