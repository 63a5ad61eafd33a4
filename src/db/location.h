#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace db {

/// Full path of the database file, resolved from the environment on every call:
/// `$XDG_DATA_HOME/Moravelle/moravelle.sqlite` on Linux (`$HOME/.local/share` when
/// XDG_DATA_HOME is unset, empty or relative), `~/Library/Application Support/...` on macOS.
/// Fails with "Cannot determine home directory".
std::expected<std::filesystem::path, std::string> database_path();

/// The write-ahead journal's companions beside `database`: "<file>-wal" and "<file>-shm".
std::filesystem::path wal_path(const std::filesystem::path& database);
std::filesystem::path shm_path(const std::filesystem::path& database);

/// True when the file system answers a metadata query for `path`; any failure counts as missing.
bool file_exists(const std::filesystem::path& path);

}  // namespace db
