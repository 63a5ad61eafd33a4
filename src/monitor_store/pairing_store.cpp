/*
 * Keeps the `omron_paired_devices` rows current: pairing writes a whole row, and each later
 * contact moves its `last_seen_at`. The stamp comes in two layers: `update_last_seen` opens the
 * database and ensures the schema, then hands over to `stamp_last_seen`, which works on a
 * connection the caller already holds and so can take part in that caller's transaction. Errors
 * travel back as text for the caller to pass on.
 */
#include "monitor_store/pairing_store.h"

#include <fmt/format.h>

#include "db/schema.h"
#include "db/sql_now.h"
#include "db/statement.h"
#include "db/transaction.h"

namespace monitor_store {

// The members appear in the order they are assigned here, because `ordered_json` keeps insertion
// order. `success` is a constant, so call this for a completed pairing only.
nlohmann::ordered_json to_json(const PairResult& result) {
    nlohmann::ordered_json json;
    json["success"] = true;
    json["device_identifier"] = result.device_identifier;
    json["ble_id"] = result.ble_id;
    // A standard monitor is bonded by the system; no key of ours is kept for it.
    json["message"] =
        result.protocol == MonitorProtocol::omron ? "Pairing successful. Key saved." : "Pairing successful.";
    return json;
}

std::expected<void, std::string> upsert_paired_device(std::string_view ble_id, std::string_view device_identifier,
                                                      std::string_view model, std::string_view key_hex,
                                                      MonitorProtocol protocol) {
    auto connection = db::open_existing_store();
    if (!connection) return std::unexpected(connection.error());
    // The statements below name columns of the monitor schema, so it has to be in place before
    // they run.
    if (auto schema = db::ensure_monitor_schema(*connection); !schema) return std::unexpected(schema.error());

    // The replacement and the new row land together, so a failed store keeps the old pairing.
    auto transaction = db::Transaction::begin(*connection, "Failed to store pairing data");
    if (!transaction) return std::unexpected(transaction.error());

    // Sparing the row under the same `ble_id` lets the insert below update it in place. With a
    // device stored under id X, pairing it under Y deletes X's row and inserts Y's; pairing it
    // under X again deletes nothing.
    if (auto replaced =
            db::execute(*connection, "DELETE FROM omron_paired_devices WHERE device_identifier = ?1 AND ble_id <> ?2",
                        "Failed to replace prior pairing record", device_identifier, ble_id);
        !replaced)
        return std::unexpected(replaced.error());

    constexpr std::string_view store_what = "Failed to store pairing data";
    // `ON CONFLICT(ble_id)` needs a unique `ble_id`, or SQLite rejects the statement. On a
    // conflict every other column written here is replaced, so a repeated pairing also renews
    // `paired_at`. `{0}` is filled in by fmt as SQL text, while `?1` to `?5` are bound values.
    if (auto stored = db::execute(
            *connection,
            fmt::format("INSERT INTO omron_paired_devices (ble_id, device_identifier, model, pairing_key, paired_at, "
                        "last_seen_at, is_disabled, protocol) VALUES (?1, ?2, ?3, ?4, {0}, {0}, 0, ?5) "
                        "ON CONFLICT(ble_id) DO UPDATE SET device_identifier = excluded.device_identifier, "
                        "model = excluded.model, pairing_key = excluded.pairing_key, paired_at = excluded.paired_at, "
                        "last_seen_at = excluded.last_seen_at, is_disabled = 0, protocol = excluded.protocol",
                        db::kSqlNow),
            store_what, ble_id, device_identifier, model, key_hex, protocol_name(protocol));
        !stored)
        return std::unexpected(stored.error());
    return transaction->commit(store_what);
}

std::expected<void, std::string> stamp_last_seen(db::Connection& connection, std::string_view ble_id,
                                                 std::string_view what) {
    return db::execute(connection,
                       fmt::format("UPDATE omron_paired_devices SET last_seen_at = {} WHERE ble_id = ?1", db::kSqlNow),
                       what, ble_id);
}

std::expected<void, std::string> update_last_seen(std::string_view ble_id) {
    const auto fail = [](const std::string& error) {
        return std::unexpected(fmt::format("Failed to update last_seen_at: {}", error));
    };
    auto connection = db::open_existing_store_if_present();
    if (!connection) return fail(connection.error());
    // The outer result says whether opening failed, the inner one whether there is a database at
    // all; a missing one counts as success.
    if (!*connection) return {};
    if (auto schema = db::ensure_monitor_schema(**connection); !schema) return fail(schema.error());
    // Not passed through `fail`: the text given here already becomes the prefix of an error, and
    // wrapping it would repeat that prefix.
    return stamp_last_seen(**connection, ble_id, "Failed to update last_seen_at");
}

}  // namespace monitor_store
