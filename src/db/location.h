#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace db {

/// The application's data folder, resolved from the environment on every call:
/// `$XDG_DATA_HOME/Moravelle` on Linux (`$HOME/.local/share` when XDG_DATA_HOME is unset,
/// empty or relative), `~/Library/Application Support/Moravelle` on macOS.
/// Fails with "Cannot determine home directory".
std::expected<std::filesystem::path, std::string> application_data_folder();

/// The database file in the application's data folder: `moravelle.sqlite`.
std::expected<std::filesystem::path, std::string> database_path();

/// The diagnostics log's folder: `logs` in the application's data folder.
std::expected<std::filesystem::path, std::string> logs_folder();

/// The write-ahead journal's companions beside `database`: "<file>-wal" and "<file>-shm".
std::filesystem::path wal_path(const std::filesystem::path& database);
std::filesystem::path shm_path(const std::filesystem::path& database);

/// True when the file system answers a metadata query for `path`; any failure counts as missing.
bool file_exists(const std::filesystem::path& path);

}  // namespace db
