/*
 * Records a synchronisation run in the database from start to end. `create_sync_run` yields the
 * run id that the later calls need; each monitor is then marked as started and closed by one of
 * the two finalize functions, and the call that carries a `run_end` closes the run as well. These
 * functions share no state in memory: each opens its own connection, and the run lives in
 * `sync_runs`, `sync_run_devices` and `devices`. Finalizing a monitor files its readings and
 * updates the counts and statuses in one transaction, so they appear together or not at all.
 */
#include "monitor_store/sync_run_store.h"

#include <fmt/format.h>

#include "db/connection.h"
#include "db/schema.h"
#include "db/sql_now.h"
#include "db/statement.h"
#include "db/sync_run_owners.h"
#include "db/transaction.h"
#include "monitor_store/pairing_store.h"
#include "monitor_store/record_filing.h"

namespace monitor_store {

// Of 3 monitors, 0 successes give "failed", 2 give "partial_success" and 3 give "success". The
// zero test comes first, so a run with no targets at all is "failed" rather than "success".
std::string_view overall_status(std::size_t succeeded, std::size_t targeted) {
    if (succeeded == 0) return "failed";
    return succeeded == targeted ? "success" : "partial_success";
}

// `targeted` is stored as given and is not checked against the number of `device_ids`.
std::expected<std::int64_t, std::string> create_sync_run(SyncTrigger trigger, std::size_t targeted,
                                                         std::span<const std::int64_t> device_ids) {
    auto connection = db::open_existing_store();
    if (!connection) return std::unexpected(connection.error());

    // The run and its owner appear together, so no other process takes it for abandoned.
    constexpr std::string_view kCreateFailed = "Failed to create sync run";
    auto transaction = db::Transaction::begin(*connection, kCreateFailed);
    if (!transaction) return std::unexpected(transaction.error());
    auto created = db::execute(*connection,
                               "INSERT INTO sync_runs (trigger, overall_status, devices_targeted_count) "
                               "VALUES (?1, 'running', ?2)",
                               kCreateFailed, trigger == SyncTrigger::scheduled ? "scheduled" : "manual",
                               static_cast<std::int64_t>(targeted));
    if (!created) return std::unexpected(created.error());
    // Read straight after the insert, before another insert on this connection can change the
    // value.
    const std::int64_t run_id = connection->last_insert_rowid();
    if (auto claimed = db::claim_sync_run(*connection, run_id, kCreateFailed); !claimed)
        return std::unexpected(claimed.error());
    if (auto committed = transaction->commit(kCreateFailed); !committed) return std::unexpected(committed.error());

    // The later calls find these rows by run and device and only update them, so a device without
    // a row here would have its progress and outcome match nothing in `sync_run_devices`.
    for (const std::int64_t device_id : device_ids) {
        auto device_row = db::execute(*connection,
                                      "INSERT INTO sync_run_devices (sync_run_id, device_id, status) "
                                      "VALUES (?1, ?2, 'pending')",
                                      "Failed to create sync_run_device row", run_id, device_id);
        if (!device_row) return std::unexpected(device_row.error());
    }
    return run_id;
}

// A single statement, so it needs no transaction of its own. The earlier status is not checked:
// the row becomes 'running' whatever it was before.
std::expected<void, std::string> start_sync_run_device(std::int64_t run_id, std::int64_t device_id) {
    auto connection = db::open_existing_store();
    if (!connection) return std::unexpected(connection.error());
    return db::execute(*connection,
                       fmt::format("UPDATE sync_run_devices SET status = 'running', started_at = {0} "
                                   "WHERE sync_run_id = ?1 AND device_id = ?2",
                                   db::kSqlNow),
                       "Failed to update sync_run_devices", run_id, device_id);
}

namespace {

// Gives up the claim made by `create_sync_run` and writes the final status. Call it inside an open
// transaction, as both finalize functions do: the two changes then land together, and no other
// process sees a run still 'running' without an owner.
std::expected<void, std::string> end_run(db::Connection& connection, std::int64_t run_id, const RunEnd& end,
                                         std::string_view what) {
    if (auto released = db::release_sync_run(connection, run_id, what); !released) return released;
    return db::execute(connection,
                       fmt::format("UPDATE sync_runs SET overall_status = ?1, duration_ms = ?2, ended_at = {0} "
                                   "WHERE id = ?3",
                                   db::kSqlNow),
                       what, end.overall_status, end.duration_ms, run_id);
}

}  // namespace

// Returns the number of new readings, not of records: if 10 records arrive and 7 are already
// stored, the result is 3, and 3 is also what the device row receives and the run's total grows
// by.
std::expected<std::uint64_t, std::string> finalize_sync_success(const SyncSuccess& sync,
                                                                std::span<const BpRecord> records) {
    auto connection = db::open_existing_store();
    if (!connection) return std::unexpected(connection.error());
    // `stamp_last_seen`, called further down, expects the monitor schema to be in place on this
    // connection.
    if (auto schema = db::ensure_monitor_schema(*connection); !schema) return std::unexpected(schema.error());
    auto transaction = db::Transaction::begin(*connection, "Failed to start DB transaction");
    if (!transaction) return std::unexpected(transaction.error());

    // `file_records` relies on the transaction begun above: an error on a later record returns
    // before the commit, so the records filed before it are not kept on their own.
    auto inserted = file_records(*connection, sync.person_id, sync.device_id, records);
    if (!inserted) return std::unexpected(inserted.error());
    // Signed for binding, as SQLite integers are signed 64-bit values; the caller still gets the
    // unsigned count.
    const auto count = static_cast<std::int64_t>(*inserted);

    if (auto r =
            db::execute(*connection,
                        fmt::format("UPDATE sync_run_devices SET status = 'success', new_readings = ?1, ended_at = {0} "
                                    "WHERE sync_run_id = ?2 AND device_id = ?3",
                                    db::kSqlNow),
                        "Failed to update sync_run_devices", count, sync.run_id, sync.device_id);
        !r)
        return std::unexpected(r.error());
    // Added to the stored values rather than set, because a run over several monitors comes here
    // once for each that succeeds. Two monitors with 3 and 2 new readings leave a success count of
    // 2 and a total of 5.
    if (auto r = db::execute(*connection,
                             "UPDATE sync_runs SET devices_success_count = devices_success_count + 1, "
                             "new_readings_count = new_readings_count + ?1 WHERE id = ?2",
                             "Failed to update sync_runs", count, sync.run_id);
        !r)
        return std::unexpected(r.error());
    // Without a `run_end` the run stays 'running' and keeps its owner, ready for its next monitor.
    if (sync.run_end)
        if (auto r = end_run(*connection, sync.run_id, *sync.run_end, "Failed to update sync_runs"); !r)
            return std::unexpected(r.error());
    // A success counts as an attempt too, so both times move. Clearing the error columns keeps an
    // earlier failure from being shown beside a newer success.
    if (auto r = db::execute(*connection,
                             fmt::format("UPDATE devices SET last_sync_attempt_at = {0}, last_sync_success_at = {0}, "
                                         "last_error_code = NULL, last_error_message = NULL WHERE id = ?1",
                                         db::kSqlNow),
                             "Failed to update device sync status", sync.device_id);
        !r)
        return std::unexpected(r.error());
    if (auto r = stamp_last_seen(*connection, sync.ble_id, "Failed to update paired device last_seen_at"); !r)
        return std::unexpected(r.error());

    if (auto committed = transaction->commit("Failed to commit sync transaction"); !committed)
        return std::unexpected(committed.error());
    // Reached only after the commit, so the caller is never told of readings that were not kept.
    return *inserted;
}

// Closes a monitor whose sync failed, yet keeps what it delivered before that: the records in
// `received` are filed and counted as after a success. An empty `received` files nothing, and the
// failure is still recorded.
std::expected<std::uint64_t, std::string> finalize_sync_failure(const SyncFailure& sync,
                                                                std::span<const BpRecord> received) {
    auto connection = db::open_existing_store();
    if (!connection) return std::unexpected(connection.error());
    auto transaction = db::Transaction::begin(*connection, "Failed to start DB transaction");
    if (!transaction) return std::unexpected(transaction.error());

    auto inserted = file_records(*connection, sync.person_id, sync.device_id, received);
    if (!inserted) return std::unexpected(inserted.error());
    const auto count = static_cast<std::int64_t>(*inserted);
    // The row can hold a failure and a reading count at once: 4 new readings before a lost
    // connection give status 'failure' with `new_readings` 4.
    if (auto r =
            db::execute(*connection,
                        fmt::format("UPDATE sync_run_devices SET status = 'failure', ended_at = {0}, error_step = ?1, "
                                    "error_code = ?2, error_message = ?3, new_readings = ?4 "
                                    "WHERE sync_run_id = ?5 AND device_id = ?6",
                                    db::kSqlNow),
                        "Failed to update sync_run_devices failure status", sync.stage, sync.code, sync.message, count,
                        sync.run_id, sync.device_id);
        !r)
        return std::unexpected(r.error());
    if (auto r =
            db::execute(*connection, "UPDATE sync_runs SET new_readings_count = new_readings_count + ?1 WHERE id = ?2",
                        "Failed to update sync_runs failure status", count, sync.run_id);
        !r)
        return std::unexpected(r.error());
    // The run's success count stays as the monitors before this one left it.
    if (sync.run_end)
        if (auto r = end_run(*connection, sync.run_id, *sync.run_end, "Failed to update sync_runs failure status"); !r)
            return std::unexpected(r.error());
    // `last_sync_success_at` is left alone on purpose of the pair: it still tells when the last
    // good sync was, while the attempt time and the error describe this one.
    if (auto r = db::execute(*connection,
                             fmt::format("UPDATE devices SET last_sync_attempt_at = {0}, last_error_code = ?1, "
                                         "last_error_message = ?2 WHERE id = ?3",
                                         db::kSqlNow),
                             "Failed to update device failure status", sync.code, sync.message, sync.device_id);
        !r)
        return std::unexpected(r.error());
    if (auto committed = transaction->commit("Failed to commit failure transaction"); !committed)
        return std::unexpected(committed.error());
    return *inserted;
}

}  // namespace monitor_store
