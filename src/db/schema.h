#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "db/connection.h"

namespace db {

/// The store schema this build reads and writes. A store that records a later one was written
/// by a newer version of the application.
inline constexpr std::int64_t kStoreSchemaVersion = 1;

/// The schema version a store records in `app_meta`; a store from before versions were recorded
/// is at version 1. A value that is not a whole number is an error.
std::expected<std::int64_t, std::string> store_schema_version(Connection& connection);

/// Creates the store's tables and indexes and adds missing `people` columns. Idempotent.
std::expected<void, std::string> ensure_store_schema(Connection& connection);

/// Creates `omron_paired_devices` (adding `is_disabled` to an older one) and copies in the
/// rows of a legacy `omron_pairings` table. Idempotent.
std::expected<void, std::string> ensure_monitor_schema(Connection& connection);

/// Opens the store read-write and runs the store schema step (`ensure_app_db`).
std::expected<void, std::string> ensure_app_db();

}  // namespace db
