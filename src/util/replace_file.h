#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "util/publish_file.h"

namespace util {

/// Replaces the file's contents as a whole: the bytes go to a sibling that is renamed over
/// the target, so a failed write never leaves a truncated file in place of the old one. An
/// existing file keeps its mode; a new one gets `new_file_mode` (less the umask). With `keep`
/// an existing file is not replaced ("'{target}' already exists"). The error is the system's
/// own words.
std::expected<void, std::string> replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                              mode_t new_file_mode, ExistingFile existing = ExistingFile::replace);

}  // namespace util
