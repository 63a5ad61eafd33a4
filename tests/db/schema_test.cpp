/*
 * Runs the store and monitor schema steps against real SQLite files and checks what they leave
 * behind: table, column and index names, constraints, stored versions and error texts. The tests
 * declare a `TempHome` before they open a connection, then build a starting state, which may be
 * empty, an older layout or a deliberately broken one. They run a schema step, often twice, and
 * read the result back through `strings` and `query_integer`. The steps under test must be
 * repeatable, so the expected lists are exact, including column order. The StoreSchema tests cover
 * the application's own tables, the MonitorSchema tests the pairings table with its separate step.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/readings.h"
#include "db/schema.h"
#include "db/statement.h"
#include "db/temp_home.h"
#include "support/error_of.h"

namespace {

using testing_db::exec;
using testing_db::query_integer;
using testing_db::TempHome;

std::vector<std::string> strings(db::Connection& connection, const std::string& sql, int column = 0) {
    auto statement = db::Statement::prepare(connection, sql, "list");
    // The check is not fatal, because a gtest `ASSERT` cannot be used in a function that returns a
    // value. After a failed prepare the loop below is skipped and the list stays empty.
    EXPECT_TRUE(statement) << statement.error();
    std::vector<std::string> values;
    while (statement && statement->step("list").value_or(false)) values.push_back(statement->text(column));
    // A failed step ends the list just as the last row does, since both become false in
    // `value_or`.
    return values;
}

// Opens the store without creating tables, so a test can lay down an old or broken layout first. A
// failure is thrown, as `ASSERT` is not available here; gtest reports the exception as a failure
// of the running test.
db::Connection raw_store() {
    auto connection = db::open_store();
    if (!connection) throw std::runtime_error(connection.error());
    return std::move(*connection);
}

TEST(StoreSchema, EnsureAppDbCreatesEveryTableAndIndexAndIsRepeatable) {
    TempHome home;
    ASSERT_TRUE(db::ensure_app_db());
    // The second run meets a complete store and must succeed without adding anything; the exact
    // lists below would show an extra table or index.
    ASSERT_TRUE(db::ensure_app_db());
    auto connection = raw_store();
    // Ordering by rowid gives the order of creation. The name filter hides SQLite's own tables,
    // such as the `sqlite_sequence` that AUTOINCREMENT brings. The pairings table is not in the
    // list because `ensure_app_db` does not create it.
    EXPECT_EQ(strings(connection,
                      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                      "ORDER BY rowid"),
              (std::vector<std::string>{"app_meta", "people", "devices", "readings", "sync_runs", "sync_run_devices",
                                        "medications"}));
    EXPECT_EQ(
        strings(connection, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name"),
        (std::vector<std::string>{"idx_medications_person_started", "idx_readings_person_taken",
                                  "idx_sync_runs_started"}));
    // In a new store `created_at` comes last. An upgraded one has another order, because added
    // columns go to the end.
    EXPECT_EQ(strings(connection, "PRAGMA table_info(people)", 1),
              (std::vector<std::string>{"id", "name", "first_name", "last_name", "birthdate", "sex", "weight_kg",
                                        "height_cm", "notes", "archived_at", "updated_at", "created_at"}));
    exec(connection, "INSERT INTO people (name) VALUES ('A')");
    // GLOB yields 1 when the default time has the full UTC shape, as in 2024-05-01T08:00:00Z, and
    // 0 for anything else, such as a time with a space in place of the T.
    EXPECT_EQ(strings(connection,
                      "SELECT created_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:"
                      "[0-9][0-9]:[0-9][0-9]Z' FROM people"),
              std::vector<std::string>{"1"});
}

TEST(StoreSchema, ConstraintsHoldInTheCreatedTables) {
    TempHome home;
    auto connection = testing_db::open_seeded_store();
    const auto person = testing_db::add_person(connection, "A");
    const auto device = testing_db::add_device(connection, person, "dev");
    testing_db::add_reading(connection, person, device, "2024-05-01T08:00:00", 120, 80, 60);
    // In turn: a name already taken; a second reading for the same device and time, with other
    // values so that only that pair clashes; a person who does not exist; a trigger outside the
    // permitted words; and a person whom a device and a reading still refer to. The third and the
    // last are refused only while the connection enforces foreign keys, which SQLite by default
    // does not.
    const char* refused[] = {
        "INSERT INTO people (name) VALUES ('A')",
        ("INSERT INTO readings (person_id, device_id, taken_at, systolic, diastolic, pulse) "
         "VALUES (1, 1, '2024-05-01T08:00:00', 1, 1, 1)"),
        "INSERT INTO devices (person_id, device_identifier) VALUES (99, 'x')",
        "INSERT INTO sync_runs (trigger) VALUES ('sometimes')",
        "DELETE FROM people",
    };
    for (const char* sql : refused) EXPECT_FALSE(connection.exec(sql, "refused")) << sql;
}

TEST(StoreSchema, AddsMissingPeopleColumnsInOrderKeepingRows) {
    TempHome home;
    auto connection = raw_store();
    // The constant default 'then' marks a `created_at` that was there before the migration.
    exec(connection,
         "CREATE TABLE people (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, "
         "created_at TEXT NOT NULL DEFAULT 'then');"
         "INSERT INTO people (name) VALUES ('Old');");
    ASSERT_TRUE(db::ensure_store_schema(connection));
    // SQLite appends added columns, so the nine new ones follow `created_at` in the order in which
    // they were added.
    EXPECT_EQ(strings(connection, "PRAGMA table_info(people)", 1),
              (std::vector<std::string>{"id", "name", "created_at", "first_name", "last_name", "birthdate", "sex",
                                        "weight_kg", "height_cm", "notes", "archived_at", "updated_at"}));
    EXPECT_EQ(strings(connection, "PRAGMA table_info(people)", 2)[7], "REAL");
    // COALESCE is NULL only if all nine added columns are NULL, so a count of 1 means that the old
    // row survived and nothing was filled in for it.
    EXPECT_EQ(query_integer(connection,
                            "SELECT COUNT(*) FROM people WHERE name = 'Old' AND COALESCE(first_name, last_name, "
                            "birthdate, sex, weight_kg, height_cm, notes, archived_at, updated_at) IS NULL"),
              1);
}

TEST(StoreSchema, PeopleWithoutCreatedAtIsLeftWithoutIt) {
    TempHome home;
    auto connection = raw_store();
    exec(connection, "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)");
    ASSERT_TRUE(db::ensure_store_schema(connection));
    const auto columns = strings(connection, "PRAGMA table_info(people)", 1);
    // The two original columns plus the nine added ones. `created_at` is not among those that the
    // migration adds.
    EXPECT_EQ(columns.size(), 11u);
    EXPECT_EQ(std::count(columns.begin(), columns.end(), "created_at"), 0);
}

TEST(StoreSchema, FailuresNameTheStepAndARerunCompletesIt) {
    TempHome home;
    auto connection = raw_store();
    // A table squatting on an index name makes the batch fail at its end.
    exec(connection, "CREATE TABLE idx_sync_runs_started (x)");
    auto failed = db::ensure_store_schema(connection);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              "Failed to initialize database schema: there is already a table named idx_sync_runs_started");
    // Statements that ran before the failing one keep their effect: the batch is not undone as a
    // whole. A rerun therefore has to cope with a half-made store.
    EXPECT_EQ(query_integer(connection, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'sync_run_devices'"), 1);
    exec(connection, "DROP TABLE idx_sync_runs_started");
    ASSERT_TRUE(db::ensure_store_schema(connection));

    // With only this column missing, the read-only connection finds nothing to write until it
    // reaches `people.notes`, so the error names exactly that step.
    exec(connection, "ALTER TABLE people DROP COLUMN notes");
    auto read_only = db::open_store_read_only();
    ASSERT_TRUE(read_only);
    auto migrate = db::ensure_store_schema(*read_only);
    ASSERT_FALSE(migrate);
    EXPECT_EQ(migrate.error(), "Failed to migrate people.notes: attempt to write a readonly database");
}

// The store as the release before schema versions made it: no version in app_meta, no note on
// readings, no source on devices.
constexpr const char* kVersion1Store = R"sql(
CREATE TABLE app_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE people (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, first_name TEXT,
  last_name TEXT, birthdate TEXT, sex TEXT, weight_kg REAL, height_cm REAL, notes TEXT, archived_at TEXT,
  updated_at TEXT, created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')));
CREATE TABLE devices (id INTEGER PRIMARY KEY AUTOINCREMENT, person_id INTEGER NOT NULL REFERENCES people(id),
  device_identifier TEXT NOT NULL UNIQUE, device_name TEXT, last_sync_attempt_at TEXT, last_sync_success_at TEXT,
  last_error_code TEXT, last_error_message TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')));
CREATE TABLE readings (id INTEGER PRIMARY KEY AUTOINCREMENT, person_id INTEGER NOT NULL REFERENCES people(id),
  device_id INTEGER NOT NULL REFERENCES devices(id), taken_at TEXT NOT NULL, systolic INTEGER NOT NULL,
  diastolic INTEGER NOT NULL, pulse INTEGER NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')), UNIQUE(device_id, taken_at));
CREATE INDEX idx_readings_person_taken ON readings(person_id, taken_at);
INSERT INTO people (name) VALUES ('Ann'), ('Bo');
INSERT INTO devices (person_id, device_identifier, device_name) VALUES (1, 'BLEsmart_1', 'Hall'), (2, 'BLEsmart_2', NULL);
)sql";

// Takes a filled store of the first layout through the upgrade and checks that the readings are
// unchanged and the new columns have their defaults.
TEST(StoreSchema, UpgradesAStoreOfTheFirstVersionKeepingEveryReading) {
    TempHome home;
    {
        auto connection = raw_store();
        exec(connection, kVersion1Store);
        // Gives each reading its own hour, as UNIQUE(device_id, taken_at) requires, and alternates
        // between the two people and their devices. For i = 299: person and device 2, day 1 + 12 =
        // 13, hour 11, values 149, 89 and 69. The 300 hours span 12.5 days, so the wrap at 28 is
        // not reached.
        for (int i = 0; i < 300; ++i)
            exec(connection, fmt::format("INSERT INTO readings (person_id, device_id, taken_at, systolic, diastolic, "
                                         "pulse) VALUES ({0}, {0}, '2024-05-{1:02}T{2:02}:00:00', {3}, {4}, {5})",
                                         1 + i % 2, 1 + i / 24 % 28, i % 24, 100 + i % 50, 60 + i % 30, 50 + i % 40));
    }
    auto connection = raw_store();
    // `app_meta` exists but holds no version row, which is read as version 1.
    EXPECT_EQ(db::store_schema_version(connection), 1);
    // Joins the old columns of all readings into one string, so a single comparison detects a lost
    // or altered row. The columns are NOT NULL; a NULL would turn its row's text into NULL, and
    // `group_concat` would skip it. `note` is left out because it does not exist before the
    // upgrade.
    const std::string every_reading =
        "SELECT group_concat(id || person_id || device_id || taken_at || systolic || diastolic || pulse || created_at, "
        "';') FROM readings";
    const std::string before = strings(connection, every_reading)[0];

    // The upgrade does not go through `connection`, which stays open and must see the new layout
    // afterwards.
    ASSERT_TRUE(db::ensure_app_db());
    EXPECT_EQ(db::store_schema_version(connection), db::kStoreSchemaVersion);
    EXPECT_EQ(strings(connection, "SELECT value FROM app_meta WHERE key = 'schema_version'"),
              std::vector<std::string>{std::to_string(db::kStoreSchemaVersion)});
    EXPECT_EQ(strings(connection, every_reading)[0], before);
    EXPECT_EQ(query_integer(connection, "SELECT COUNT(*) FROM medications"), 0);
    EXPECT_EQ(query_integer(connection, "SELECT COUNT(*) FROM readings WHERE note IS NULL"), 300);
    EXPECT_EQ(strings(connection, "SELECT DISTINCT source FROM devices"), std::vector<std::string>{"monitor"});
    // The added column carries its constraint as well as its default, so an unknown source is
    // refused in an upgraded store too.
    EXPECT_FALSE(connection.exec("UPDATE devices SET source = 'cloud'", "refused"));

    // The readings read back through the store's own query, with their new members.
    auto readings = db::get_person_readings(1, 1000, -1);
    ASSERT_TRUE(readings) << readings.error();
    // Person 1 has the readings with even i, half of the 300.
    EXPECT_EQ(readings->size(), 150u);
    EXPECT_EQ(readings->front().source, "monitor");
    // The reading's `device_identifier` holds the device's name, 'Hall', and not the stored
    // identifier 'BLEsmart_1'.
    EXPECT_EQ(readings->front().device_identifier, "Hall");
    EXPECT_FALSE(readings->front().note);

    // Once upgraded, the step changes nothing more.
    ASSERT_TRUE(db::ensure_app_db());
    EXPECT_EQ(strings(connection, "PRAGMA table_info(readings)", 1).back(), "note");
}

TEST(StoreSchema, NewStoreCarriesTheCurrentVersionAndNewerOnesAreLeftAlone) {
    TempHome home;
    ASSERT_TRUE(db::ensure_app_db());
    auto connection = raw_store();
    EXPECT_EQ(db::store_schema_version(connection), db::kStoreSchemaVersion);
    // `source` is last here too, the place where an upgrade would append it.
    EXPECT_EQ(strings(connection, "PRAGMA table_info(devices)", 1).back(), "source");

    // A version above the known one is no error: `ensure_app_db` succeeds and does not lower the
    // number.
    const int newer = db::kStoreSchemaVersion + 1;
    exec(connection, fmt::format("UPDATE app_meta SET value = '{}' WHERE key = 'schema_version'", newer));
    ASSERT_TRUE(db::ensure_app_db());
    EXPECT_EQ(db::store_schema_version(connection), newer);

    // Text that is not a number must not pass for a missing version, which would count as 1 and
    // start an upgrade. Both calls report the same error.
    exec(connection, "UPDATE app_meta SET value = 'two' WHERE key = 'schema_version'");
    EXPECT_EQ(testing_support::error_of(db::store_schema_version(connection)),
              "Failed to read app metadata 'schema_version': 'two' is not a schema version");
    EXPECT_EQ(testing_support::error_of(db::ensure_app_db()),
              "Failed to read app metadata 'schema_version': 'two' is not a schema version");
}

TEST(MonitorSchema, CreatesPairingsTableAndIndexIdempotently) {
    TempHome home;
    auto connection = raw_store();
    ASSERT_TRUE(db::ensure_monitor_schema(connection));
    ASSERT_TRUE(db::ensure_monitor_schema(connection));
    EXPECT_EQ(strings(connection, "PRAGMA table_info(omron_paired_devices)", 1),
              (std::vector<std::string>{"ble_id", "device_identifier", "model", "pairing_key", "paired_at",
                                        "last_seen_at", "is_disabled", "protocol"}));
    EXPECT_EQ(query_integer(connection,
                            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                            "name = 'idx_omron_paired_devices_identifier'"),
              1);
}

TEST(MonitorSchema, AddsIsDisabledAndProtocolKeepingExistingRows) {
    TempHome home;
    auto connection = raw_store();
    // The pairings table before `is_disabled` and `protocol`, with one row to carry over.
    exec(connection,
         "CREATE TABLE omron_paired_devices (ble_id TEXT PRIMARY KEY, device_identifier TEXT NOT NULL, "
         "model TEXT NOT NULL, pairing_key TEXT NOT NULL, paired_at TEXT NOT NULL DEFAULT 'x', last_seen_at TEXT);"
         "INSERT INTO omron_paired_devices (ble_id, device_identifier, model, pairing_key) VALUES ('b1', 'd', 'm', "
         "'k')");
    ASSERT_TRUE(db::ensure_monitor_schema(connection));
    // The old row gets 0 and 'omron' for the added columns. `last_seen_at` is left out of the
    // joined text because it is NULL here, and `||` with a NULL makes the whole result NULL.
    EXPECT_EQ(strings(connection,
                      "SELECT ble_id || '|' || device_identifier || '|' || model || '|' || pairing_key || '|' || "
                      "paired_at || '|' || is_disabled || '|' || protocol FROM omron_paired_devices"),
              (std::vector<std::string>{"b1|d|m|k|x|0|omron"}));

    // A store that has both columns already is left as it is.
    exec(connection, "UPDATE omron_paired_devices SET protocol = 'standard'");
    // 'omron' is filled in only when the column is added; a later run must not reset a row that
    // says 'standard'.
    ASSERT_TRUE(db::ensure_monitor_schema(connection));
    EXPECT_EQ(strings(connection, "SELECT protocol FROM omron_paired_devices"), (std::vector<std::string>{"standard"}));
    EXPECT_FALSE(connection.exec("UPDATE omron_paired_devices SET protocol = 'other'", "update"));
}

TEST(MonitorSchema, CopiesLegacyPairingsKeepingExistingRows) {
    TempHome home;
    auto connection = raw_store();
    ASSERT_TRUE(db::ensure_monitor_schema(connection));
    exec(connection,
         "CREATE TABLE omron_pairings (device_id TEXT, model TEXT, key_hex TEXT, paired_at TEXT, extra TEXT);"
         "INSERT INTO omron_pairings VALUES ('AA', NULL, 'k1', '2023-01-01T00:00:00Z', 'x');"
         "INSERT INTO omron_pairings VALUES ('BB', 'HEM-7600T', 'k2', '2023-01-02T00:00:00Z', 'x');"
         "INSERT INTO omron_pairings VALUES (NULL, 'M', 'k3', 'p', 'x');"
         "INSERT INTO omron_pairings VALUES ('CC', 'M', NULL, 'p', 'x');"
         "INSERT INTO omron_paired_devices (ble_id, device_identifier, model, pairing_key, last_seen_at) "
         "VALUES ('BB', 'kept', 'kept-model', 'kept-key', 'seen');");
    ASSERT_TRUE(db::ensure_monitor_schema(connection));
    // AA's id serves as its device identifier too, and its missing model becomes 'Omron'. BB's
    // `paired_at` came from the column default at insertion, so the expected text reads it back
    // instead of naming a fixed time.
    EXPECT_EQ(strings(connection,
                      "SELECT ble_id || '|' || device_identifier || '|' || model || '|' || pairing_key || '|' || "
                      "paired_at || '|' || COALESCE(last_seen_at, 'null') || '|' || is_disabled "
                      "FROM omron_paired_devices ORDER BY ble_id"),
              (std::vector<std::string>{"AA|AA|Omron|k1|2023-01-01T00:00:00Z|null|0",
                                        "BB|kept|kept-model|kept-key|" +
                                            strings(connection,
                                                    "SELECT paired_at FROM omron_paired_devices "
                                                    "WHERE ble_id = 'BB'")[0] +
                                            "|seen|0"}));

    // A row removed since comes back at the next schema step; the legacy table stays as it was.
    exec(connection, "DELETE FROM omron_paired_devices WHERE ble_id = 'AA'");
    // The copy runs on every schema step, not just once, so deleting a pairing does not last while
    // its legacy row exists.
    ASSERT_TRUE(db::ensure_monitor_schema(connection));
    EXPECT_EQ(query_integer(connection, "SELECT COUNT(*) FROM omron_paired_devices WHERE ble_id = 'AA'"), 1);
    EXPECT_EQ(query_integer(connection, "SELECT COUNT(*) FROM omron_pairings"), 4);
}

TEST(MonitorSchema, FailuresNameTheStep) {
    TempHome home;
    auto connection = raw_store();
    // The index is already there, so the read-only connection has nothing to write before it comes
    // to the missing columns.
    exec(connection,
         "CREATE TABLE omron_paired_devices (ble_id TEXT PRIMARY KEY, device_identifier TEXT NOT NULL, "
         "model TEXT NOT NULL, pairing_key TEXT NOT NULL, paired_at TEXT, last_seen_at TEXT);"
         "CREATE INDEX idx_omron_paired_devices_identifier ON omron_paired_devices(device_identifier)");
    auto read_only = db::open_store_read_only();
    ASSERT_TRUE(read_only);
    auto alter = db::ensure_monitor_schema(*read_only);
    ASSERT_FALSE(alter);
    EXPECT_EQ(alter.error(), "Failed to migrate pairings schema: attempt to write a readonly database");

    // The writable connection completes the table, which leaves the legacy copy as the first write
    // that the read-only one attempts. The legacy table is empty, yet the copy still fails,
    // because SQLite opens the write transaction before it looks for rows.
    ASSERT_TRUE(db::ensure_monitor_schema(connection));
    exec(connection, "CREATE TABLE omron_pairings (device_id TEXT, model TEXT, key_hex TEXT, paired_at TEXT)");
    auto copy = db::ensure_monitor_schema(*read_only);
    ASSERT_FALSE(copy);
    EXPECT_EQ(copy.error(), "Failed to migrate legacy pairings: attempt to write a readonly database");
}

}  // namespace
