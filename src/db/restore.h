#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace db {

/// Hears how far a restore has come, in percent, on the thread doing it.
using RestoreProgress = std::function<void(int percent)>;

/// Replaces everything in the store with the backup at `backup`, an absolute path. The file is checked first: it
/// must open as SQLite, pass the integrity check, carry the store's tables and a schema version
/// this build can read; an older one is migrated. The current store is kept as a safety copy in
/// the backups folder, then its contents are swapped for the backup's in one transaction, so
/// connections open elsewhere see the old store or the new one, never a mix; a store SQLite
/// cannot read is kept as its files are and replaced as a file. Refused while a sync is running.
/// Every failure leaves the store as it was and says so.
/// The safety copy's path, or nothing when there was no store to keep.
std::expected<std::optional<std::filesystem::path>, std::string> restore_store(const std::filesystem::path& backup,
                                                                               const RestoreProgress& progress = {});

}  // namespace db
