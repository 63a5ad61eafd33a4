#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "lib/command_table.h"
#include "util/publish_file.h"

namespace lib {

/// The answer of a save command where there is no window to ask in.
inline constexpr std::string_view kNoSaveDialog = "Saving files is not available in the dev server.";

/// How one kind of file is saved where the user chose.
struct SaveKind {
    std::string_view default_extension;  // ".pdf": added only when the chosen name has no extension
    std::string_view failure;            // "Failed to save PDF file", before the system's words
    mode_t new_file_mode;                // an existing file keeps its own
};

/// Where to write for the name the user chose in a save dialog, and whether replacing a file
/// there was confirmed: only when the name was written as chosen.
struct SaveTarget {
    std::filesystem::path path;
    util::ExistingFile existing;
};
SaveTarget save_target(const std::filesystem::path& chosen, std::string_view default_extension);

/// Writes the file where the user chose (nothing chosen: not saved), replacing an existing one
/// whole where the user confirmed that, never the store's own files, and answers the `saved` / `path` record, the path
/// in the form the user reads.
CommandResult save_chosen_file(const std::optional<std::filesystem::path>& chosen, std::span<const std::uint8_t> bytes,
                               const SaveKind& kind);

}  // namespace lib
