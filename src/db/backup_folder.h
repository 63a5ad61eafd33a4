#pragma once

// `backups/` in the application's data folder: the store's own copies of itself. One automatic
// backup a day, the newest seven kept, and a safety copy whenever a restore or a reset replaces
// the store, which is never removed.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.h"

namespace db {

inline constexpr std::size_t kKeptDailyBackups = 7;

/// `backups/` in the application's data folder (it may not exist yet).
std::expected<std::filesystem::path, std::string> backups_folder();

/// Called with each new read-write connection: the first of a (local) day copies the store to
/// "moravelle-YYYY-MM-DD.sqlite" and removes the oldest automatic backups beyond the newest seven,
/// as the record of automatic backups names them (`automatic_backups.h`), never a file by its name
/// alone. A store without profiles is not copied: it holds nothing to keep, and its copy would
/// push a real one out. Never fails the caller: a failure is logged and recorded for Settings,
/// and tried again the next day.
void make_daily_backup(Connection& store);

/// A copy of the store as it is now, "moravelle-before-{occasion}-YYYY-MM-DD-HHMMSS.sqlite"; its
/// path, or nothing when there is no store. A store SQLite cannot read is kept as its files are.
std::expected<std::optional<std::filesystem::path>, std::string> keep_safety_copy(std::string_view occasion);

}  // namespace db
