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

/// True when `path` names the store's database file or its -wal or -shm, even through a link or
/// another spelling of its folder, and whether they exist yet or not: no command may write there.
bool is_store_file(const std::filesystem::path& path);

/// Why a command refuses to write at `path` when `is_store_file` holds.
std::string own_data_file(const std::filesystem::path& path);

/// True when the file system answers a metadata query for `path`; any failure counts as missing.
bool file_exists(const std::filesystem::path& path);

}  // namespace db
