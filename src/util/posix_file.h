#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace util {

/// The system's own words for an `errno` value.
std::string errno_text(int error);

/// Writes every byte, going on after interrupted and partial writes; false (with `errno` set)
/// on the first real failure.
bool write_all(int fd, std::span<const std::uint8_t> bytes);

/// The path as people read it: valid UTF-8 whatever bytes the file system holds.
std::string display_path(const std::filesystem::path& path);

/// Creates a new hidden file beside `target` (".{name}.{random}.part") that no one else has
/// opened, with `mode` before the umask, and sets `sibling` to its path. The open descriptor,
/// or -1 with `errno` set.
int create_sibling(const std::filesystem::path& target, mode_t mode, std::filesystem::path& sibling);

}  // namespace util
