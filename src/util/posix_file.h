#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace util {

/// The system's own words for an `errno` value.
std::string errno_text(int error);

/// Writes every byte, going on after interrupted and partial writes; false (with `errno` set)
/// on the first real failure.
bool write_all(int fd, std::span<const std::uint8_t> bytes);

/// Asks the system to put the file's or folder's contents on disk: a file before it stands in for
/// another, a folder after a rename in it, so that the new name survives a power cut. False (with
/// `errno` set) when that fails.
bool flush_to_disk(const std::filesystem::path& path);

/// The path as people read it: valid UTF-8 whatever bytes the file system holds.
std::string display_path(const std::filesystem::path& path);

/// Creates a new hidden file beside `target` (".{name}.{random}.part") that no one else has
/// opened, with `mode` before the umask, and sets `sibling` to its path. The open descriptor,
/// or -1 with `errno` set.
int create_sibling(const std::filesystem::path& target, mode_t mode, std::filesystem::path& sibling);

/// Creates `folder` (0700) and its missing parents (with the usual mode) where they are
/// missing; an existing folder is left as it is. The error is the system's own words.
std::expected<void, std::string> create_private_folder(const std::filesystem::path& folder);

}  // namespace util
