/*
 * Brings an SQLite store to the current schema by adding tables, indexes and columns in place.
 * ensure_store_schema first runs the CREATE script, then adds missing people columns by name, then
 * applies the numbered steps above the version kept in app_meta. That order matters, since the
 * later stages alter tables and read the version entry that the script creates. The pairings table
 * has its own path, ensure_monitor_schema, which carries no version and compares column names on
 * every call. A failure comes back as text and ends the sequence at that point.
 */
#include "db/schema.h"

#include <array>
#include <charconv>
#include <set>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "db/app_meta.h"
#include "db/leftovers.h"
#include "db/statement.h"
#include "db/transaction.h"

namespace db {
namespace {

// Runs in full on every call, so it must work against old stores too. IF NOT EXISTS leaves an
// existing table as it is, even one that lacks columns listed here; those are added afterwards.
// For the same reason an index on a later-added column cannot stand here: on an old store it would
// be created before its column exists, and the script would fail. The indexes below use columns
// that no migration list adds.
constexpr std::string_view kStoreSchema = R"sql(
CREATE TABLE IF NOT EXISTS app_meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS people (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE,
  first_name TEXT,
  last_name TEXT,
  birthdate TEXT,
  sex TEXT,
  weight_kg REAL,
  height_cm REAL,
  notes TEXT,
  archived_at TEXT,
  updated_at TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
CREATE TABLE IF NOT EXISTS devices (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  person_id INTEGER NOT NULL REFERENCES people(id),
  device_identifier TEXT NOT NULL UNIQUE,
  device_name TEXT,
  last_sync_attempt_at TEXT,
  last_sync_success_at TEXT,
  last_error_code TEXT,
  last_error_message TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  source TEXT NOT NULL DEFAULT 'monitor' CHECK (source IN ('monitor', 'manual'))
);
CREATE TABLE IF NOT EXISTS readings (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  person_id INTEGER NOT NULL REFERENCES people(id),
  device_id INTEGER NOT NULL REFERENCES devices(id),
  taken_at TEXT NOT NULL,
  systolic INTEGER NOT NULL,
  diastolic INTEGER NOT NULL,
  pulse INTEGER NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  note TEXT,
  UNIQUE(device_id, taken_at)
);
CREATE TABLE IF NOT EXISTS sync_runs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  started_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ended_at TEXT,
  trigger TEXT NOT NULL CHECK(trigger IN ('scheduled', 'manual')),
  overall_status TEXT NOT NULL DEFAULT 'running'
    CHECK(overall_status IN ('running', 'success', 'partial_success', 'failed')),
  devices_targeted_count INTEGER NOT NULL DEFAULT 0,
  devices_success_count INTEGER NOT NULL DEFAULT 0,
  new_readings_count INTEGER NOT NULL DEFAULT 0,
  duration_ms INTEGER
);
CREATE TABLE IF NOT EXISTS sync_run_devices (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sync_run_id INTEGER NOT NULL REFERENCES sync_runs(id),
  device_id INTEGER NOT NULL REFERENCES devices(id),
  status TEXT NOT NULL DEFAULT 'running' CHECK(status IN ('running', 'pending', 'success', 'failure')),
  started_at TEXT,
  ended_at TEXT,
  error_step TEXT,
  error_code TEXT,
  error_message TEXT,
  new_readings INTEGER NOT NULL DEFAULT 0,
  UNIQUE(sync_run_id, device_id)
);
CREATE INDEX IF NOT EXISTS idx_readings_person_taken ON readings(person_id, taken_at);
CREATE INDEX IF NOT EXISTS idx_sync_runs_started ON sync_runs(started_at);
)sql";

// Works like the store script: an older table keeps its shape here and gains is_disabled and
// protocol afterwards, so the index must not name either of them.
constexpr std::string_view kMonitorSchema = R"sql(
CREATE TABLE IF NOT EXISTS omron_paired_devices (
  ble_id TEXT PRIMARY KEY,
  device_identifier TEXT NOT NULL,
  model TEXT NOT NULL,
  pairing_key TEXT NOT NULL,
  paired_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  last_seen_at TEXT,
  is_disabled INTEGER NOT NULL DEFAULT 0,
  protocol TEXT NOT NULL DEFAULT 'omron' CHECK (protocol IN ('omron', 'standard'))
);
CREATE INDEX IF NOT EXISTS idx_omron_paired_devices_identifier ON omron_paired_devices(device_identifier);
)sql";

// Read by store_schema_version and written by upgrade_to_current_version; both must use the same
// key, or each start would take the store for version 1.
constexpr std::string_view kSchemaVersionKey = "schema_version";

// The three parts are pasted unquoted into ALTER TABLE ... ADD COLUMN, so they must be fixed text
// from this code. The definition must be one SQLite accepts for a table that already has rows: NOT
// NULL needs a non-NULL constant default, and PRIMARY KEY or UNIQUE is refused.
struct AddedColumn {
    std::string_view table;
    std::string_view name;
    std::string_view definition;
};

// Columns added to `people` after its first release, in the order they are migrated.
constexpr std::array<AddedColumn, 9> kPeopleColumns{{
    {"people", "first_name", "TEXT"},
    {"people", "last_name", "TEXT"},
    {"people", "birthdate", "TEXT"},
    {"people", "sex", "TEXT"},
    {"people", "weight_kg", "REAL"},
    {"people", "height_cm", "REAL"},
    {"people", "notes", "TEXT"},
    {"people", "archived_at", "TEXT"},
    {"people", "updated_at", "TEXT"},
}};

// Version 2: a note on any reading, and whether a device row is a monitor or the person's own
// hand (readings entered by hand hang off one such row per person).
constexpr std::array<AddedColumn, 2> kVersion2Columns{{
    {"readings", "note", "TEXT"},
    {"devices", "source", "TEXT NOT NULL DEFAULT 'monitor' CHECK (source IN ('monitor', 'manual'))"},
}};

// Version 3: what each person takes, as periods of one medication at one dose.
constexpr std::string_view kVersion3Tables = R"sql(
CREATE TABLE IF NOT EXISTS medications (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  person_id INTEGER NOT NULL REFERENCES people(id),
  name TEXT NOT NULL,
  dose TEXT NOT NULL,
  schedule TEXT NOT NULL,
  started_on TEXT NOT NULL,
  stopped_on TEXT,
  note TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  updated_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_medications_person_started ON medications(person_id, started_on);
)sql";

// One step of the store's schema: the columns it adds and the tables or indexes it creates
// (`CREATE ... IF NOT EXISTS`), never anything that changes or removes what is stored.
struct SchemaStep {
    // The version a store has once this step is applied; the step runs for stores below it.
    int version;
    // A view of one of the constant arrays above, which outlive it; empty when the step adds no
    // columns.
    std::span<const AddedColumn> columns;
    // Runs after the columns are added, so an index here may use them. Empty means there is
    // nothing to run.
    std::string_view sql;
};

// In version order; the last step's version is `kStoreSchemaVersion`.
constexpr std::array<SchemaStep, 2> kSchemaSteps{{
    {2, kVersion2Columns, ""},
    {3, {}, kVersion3Tables},
}};
// Raising the constant without adding a step, or the reverse, stops the build. Only the last entry
// is compared, so the ascending order of the others is up to whoever edits the list.
static_assert(kSchemaSteps.back().version == kStoreSchemaVersion);

// Columns added to `omron_paired_devices` since its first release; existing rows take the default
// (every monitor paired before the standard profile speaks the maker's protocol).
constexpr std::array<AddedColumn, 2> kPairingColumns{{
    {"omron_paired_devices", "is_disabled", "INTEGER NOT NULL DEFAULT 0"},
    {"omron_paired_devices", "protocol", "TEXT NOT NULL DEFAULT 'omron' CHECK (protocol IN ('omron', 'standard'))"},
}};

// Error wording for the three points where reading a column list can fail: preparing the query,
// its first row, and later rows. The views own nothing, so the strings behind them must live until
// column_names returns.
struct ColumnListTexts {
    std::string_view prepare;
    std::string_view run;
    std::string_view decode;
};

// The table name is one of ours, never input; PRAGMA arguments cannot be bound.
std::expected<std::set<std::string, std::less<>>, std::string> column_names(Connection& connection,
                                                                            std::string_view table,
                                                                            const ColumnListTexts& texts) {
    auto statement = Statement::prepare(connection, fmt::format("PRAGMA table_info({})", table), texts.prepare);
    if (!statement) return std::unexpected(statement.error());
    std::set<std::string, std::less<>> names;
    // The first step is what starts the query, so its failure gets the run text; a failure on a
    // later row gets the decode text.
    for (bool first = true;; first = false) {
        auto row = statement->step(first ? texts.run : texts.decode);
        if (!row) return std::unexpected(row.error());
        // A table that does not exist yields no rows, so the result is then an empty set and not
        // an error.
        if (!*row) return names;
        // In table_info rows column 0 is the position and column 1 the name.
        names.insert(statement->text(1));
    }
}

// Reads the column list afresh for each entry, so one span may mix tables, as the version 2 list
// does with readings and devices. An empty span succeeds without touching the database.
std::expected<void, std::string> add_missing_columns(Connection& connection, std::span<const AddedColumn> columns) {
    for (const AddedColumn& column : columns) {
        const std::string prepare = fmt::format("Failed to inspect table schema for {}", column.table);
        const std::string run = fmt::format("Failed to inspect columns for {}", column.table);
        const std::string decode = fmt::format("Failed to decode columns for {}", column.table);
        auto names = column_names(connection, column.table, {prepare, run, decode});
        if (!names) return std::unexpected(names.error());
        // SQLite has no IF NOT EXISTS for ADD COLUMN and fails on a duplicate name; this check is
        // what lets the migration be repeated.
        if (names->contains(column.name)) continue;
        auto added = connection.exec(
            fmt::format("ALTER TABLE {} ADD COLUMN {} {}", column.table, column.name, column.definition),
            fmt::format("Failed to migrate {}.{}", column.table, column.name));
        if (!added) return added;
    }
    return {};
}

// One transaction, so that a second connection upgrading at the same moment waits at its start and
// then finds nothing left to do. A store of a newer version is left as it is.
std::expected<void, std::string> upgrade_to_current_version(Connection& connection) {
    // This first look is outside the transaction, so a store that is already current takes no
    // write lock at start.
    auto version = store_schema_version(connection);
    if (!version) return std::unexpected(version.error());
    if (*version >= kStoreSchemaVersion) return {};

    constexpr std::string_view what = "Failed to migrate database schema";
    auto transaction = Transaction::begin(connection, what);
    if (!transaction) return std::unexpected(transaction.error());
    // Read again because another connection may have upgraded between the first look and the lock.
    // If the first read gave 1 and this one gives 3, each step below is skipped and no version is
    // written.
    version = store_schema_version(connection);
    if (!version) return std::unexpected(version.error());
    for (const SchemaStep& step : kSchemaSteps) {
        // A store at version 2 skips step 2 and runs step 3. A fresh store has no entry and counts
        // as 1, so it runs both: step 2 finds its columns already there, and step 3 creates
        // medications.
        if (step.version <= *version) continue;
        if (auto added = add_missing_columns(connection, step.columns); !added) return added;
        if (!step.sql.empty()) {
            if (auto created = connection.exec(step.sql, what); !created) return created;
        }
    }
    // Written in the same transaction as the steps, so the recorded version and the schema change
    // together. The condition also keeps a higher version, found on the second read, from being
    // lowered.
    if (*version < kStoreSchemaVersion) {
        if (auto written = write_app_meta(connection, kSchemaVersionKey, std::to_string(kStoreSchemaVersion)); !written)
            return written;
    }
    return transaction->commit(what);
}

// Copies rows from the old pairings table, which stays in place, so this runs again on later
// calls.
std::expected<void, std::string> copy_legacy_pairings(Connection& connection) {
    // Asked first because a SELECT that names a missing table already fails when it is prepared.
    auto count = query_value<std::int64_t>(
        connection, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'omron_pairings'",
        "Failed to inspect legacy pairings table");
    if (!count) return std::unexpected(count.error());
    if (count->value_or(0) <= 0) return {};

    // OR IGNORE keeps a pairing whose ble_id is already present, so repeated runs do not overwrite
    // newer data; it also skips a row whose paired_at is NULL. The old device_id fills both ble_id
    // and device_identifier, and ?1 is the model for rows that have none. The unnamed columns take
    // their defaults: not disabled, protocol 'omron'.
    constexpr std::string_view kCopy = R"sql(
INSERT OR IGNORE INTO omron_paired_devices (ble_id, device_identifier, model, pairing_key, paired_at, last_seen_at)
SELECT device_id, device_id, COALESCE(model, ?1), key_hex, paired_at, NULL
FROM omron_pairings
WHERE device_id IS NOT NULL AND key_hex IS NOT NULL)sql";
    return execute(connection, kCopy, "Failed to migrate legacy pairings", "Omron");
}

}  // namespace

std::expected<int, std::string> store_schema_version(Connection& connection) {
    auto stored = read_app_meta(connection, kSchemaVersionKey);
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) return 1;
    const std::string& text = **stored;
    int version = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), version);
    // The whole text must be a number of at least 1: "3" is accepted, while "3x", " 3", "0" and a
    // value too large for int are errors. Falling back to 1 here would rerun migrations on a store
    // of unknown state.
    if (error != std::errc{} || end != text.data() + text.size() || version < 1)
        return std::unexpected(
            fmt::format("Failed to read app metadata '{}': '{}' is not a schema version", kSchemaVersionKey, text));
    return version;
}

std::expected<void, std::string> ensure_store_schema(Connection& connection) {
    if (auto created = connection.exec(kStoreSchema, "Failed to initialize database schema"); !created) return created;
    // These columns belong to no numbered step, so they are checked by name on every call, even
    // when the stored version is current.
    if (auto people = add_missing_columns(connection, kPeopleColumns); !people) return people;
    return upgrade_to_current_version(connection);
}

std::expected<void, std::string> ensure_monitor_schema(Connection& connection) {
    if (auto created = connection.exec(kMonitorSchema, "Failed to create pairings schema"); !created) return created;
    constexpr ColumnListTexts texts{"Failed to inspect pairings table schema",
                                    "Failed to inspect pairings table columns",
                                    "Failed to decode pairings table columns"};
    // One read is enough here, as the pairing columns all belong to this table and have different
    // names.
    auto names = column_names(connection, "omron_paired_devices", texts);
    if (!names) return std::unexpected(names.error());
    for (const AddedColumn& column : kPairingColumns) {
        if (names->contains(column.name)) continue;
        auto added = connection.exec(
            fmt::format("ALTER TABLE {} ADD COLUMN {} {}", column.table, column.name, column.definition),
            "Failed to migrate pairings schema");
        if (!added) return added;
    }
    return copy_legacy_pairings(connection);
}

std::expected<Connection, std::string> open_store_with_schema() {
    auto connection = open_store();
    if (!connection) return connection;
    // A connection is handed out only once the schema step has succeeded; otherwise the caller
    // gets just the error.
    if (auto schema = ensure_store_schema(*connection); !schema) return std::unexpected(schema.error());
    return connection;
}

std::expected<void, std::string> upgrade_existing_store() {
    auto connection = open_existing_store_if_present();
    if (!connection) return std::unexpected(connection.error());
    // No store is a success with nothing done, distinct from a store that could not be opened.
    if (!*connection) return {};
    return ensure_store_schema(**connection);
}

std::expected<void, std::string> ensure_app_db() {
    // The page's first call at start.
    remove_interrupted_copies();
    // Opened for the schema step alone; the connection is not kept after this call.
    auto connection = open_store_with_schema();
    if (!connection) return std::unexpected(connection.error());
    return {};
}

}  // namespace db
