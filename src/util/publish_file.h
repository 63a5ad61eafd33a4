#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace util {

/// What publishing does when its target already exists.
enum class ExistingFile {
    replace,  // the user confirmed it in the save dialog
    keep,     // nobody did: fail rather than overwrite
};

/// Moves a finished file (`part`, a sibling made by `create_sibling`) to `target` in one step,
/// then flushes the folder so that the new name survives a power cut. With `keep` an existing
/// target is left alone and the error is "'{target}' already exists"; this works on file systems
/// without hard links (FAT, exFAT). On failure `part` is still there for the caller to remove.
std::expected<void, std::string> publish_file(const std::filesystem::path& part, const std::filesystem::path& target,
                                              ExistingFile existing);

/// How `publish_file` keeps an existing target where the system cannot rename without replacing:
/// the name is first taken by a new empty file, which only this call can have made, and the
/// finished file then replaces that. Declared for its tests.
std::expected<void, std::string> publish_by_reservation(const std::filesystem::path& part,
                                                        const std::filesystem::path& target);

}  // namespace util
