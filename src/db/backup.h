#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "db/connection.h"
#include "util/publish_file.h"

namespace db {

/// What a backup does when its target file already exists.
using ExistingFile = util::ExistingFile;

/// Writes a consistent copy of the database behind `source` to `target`, readable by the owner
/// only. Other connections may write meanwhile: the copy is one snapshot. It is made beside the
/// target and moved into place whole, so a failure never leaves part of a file at `target`.
/// Fails with the reason alone, for the caller to word.
std::expected<void, std::string> write_backup(Connection& source, const std::filesystem::path& target,
                                              ExistingFile existing);

/// A backup of the store at `target`, an absolute path (`backup_store`, `varnolite db:backup`):
/// "DB_NOT_FOUND" when there is no store yet, otherwise failures as "Failed to write backup: {reason}".
std::expected<void, std::string> backup_store(const std::filesystem::path& target, ExistingFile existing);

}  // namespace db
