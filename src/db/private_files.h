#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace db {

/// Creates the database's folder (0700) and an empty database file (0600) where they are
/// missing. SQLite gives its -wal and -shm files the database file's mode, so they start
/// private too. Fails with "Failed to create DB directory: {error}".
std::expected<void, std::string> create_private_store(const std::filesystem::path& database);

/// Narrows the folder to 0700 and the database, -wal and -shm files to 0600 where an earlier
/// version left them readable by others, with one log record per change. Best effort: a file
/// that cannot be changed is logged and left as it is.
void narrow_store_permissions(const std::filesystem::path& database);

}  // namespace db
