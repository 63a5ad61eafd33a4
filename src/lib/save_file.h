#pragma once

// Writing a file the user chose in the save dialog, for the commands that save one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "lib/command_table.h"
#include "lib/save_dialog.h"

namespace lib {

/// The path to write: "." and `extension` are added only when the chosen name has no extension.
std::filesystem::path target_path(const std::filesystem::path& chosen, std::string_view extension);

/// Writes `bytes` where the user chose (nothing chosen: not saved), replacing an existing file
/// as a whole, and answers the `saved` / `path` record. A failed write is "{failure}: {error}".
CommandResult save_chosen_file(const std::optional<std::filesystem::path>& chosen, std::string_view extension,
                               std::span<const std::uint8_t> bytes, std::string_view failure);

/// Asks the save dialog for a path, then `save_chosen_file` with the request's extension.
CommandResult save_through_dialog(Services& services, const SaveDialogRequest& request,
                                  std::span<const std::uint8_t> bytes, std::string_view failure);

}  // namespace lib
