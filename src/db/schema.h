#pragma once

#include <expected>
#include <string>

#include "db/connection.h"

namespace db {

/// The schema version this build writes into `app_meta`; a store that carries a higher one was
/// made by a newer build.
inline constexpr int kStoreSchemaVersion = 3;

/// The store's schema version: the `schema_version` entry of `app_meta`, or 1 for a store made
/// before the version was kept there.
std::expected<int, std::string> store_schema_version(Connection& connection);

/// Creates the store's tables and indexes, adds missing `people` columns and brings a store of
/// an earlier schema version up to `kStoreSchemaVersion`, only ever adding. Idempotent.
std::expected<void, std::string> ensure_store_schema(Connection& connection);

/// Creates `omron_paired_devices` (adding `is_disabled` and `protocol` to an older one) and copies in the
/// rows of a legacy `omron_pairings` table. Idempotent.
std::expected<void, std::string> ensure_monitor_schema(Connection& connection);

/// A read-write store connection with the store schema step done (creating the store when missing).
std::expected<Connection, std::string> open_store_with_schema();

/// Runs the store schema step on the store when it exists, creating none: for the companion
/// program, which may be the first to meet a store written by an earlier version.
std::expected<void, std::string> upgrade_existing_store();

/// Removes what an interrupted backup or restore left, then opens the store read-write and runs
/// the store schema step (`ensure_app_db`).
std::expected<void, std::string> ensure_app_db();

}  // namespace db
