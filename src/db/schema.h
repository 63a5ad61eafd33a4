#pragma once

#include <expected>
#include <string>

#include "db/connection.h"

namespace db {

/// Creates the store's tables and indexes and adds missing `people` columns. Idempotent.
std::expected<void, std::string> ensure_store_schema(Connection& connection);

/// Creates `omron_paired_devices` (adding `is_disabled` and `protocol` to an older one) and copies in the
/// rows of a legacy `omron_pairings` table. Idempotent.
std::expected<void, std::string> ensure_monitor_schema(Connection& connection);

/// Opens the store read-write and runs the store schema step (`ensure_app_db`).
std::expected<void, std::string> ensure_app_db();

}  // namespace db
