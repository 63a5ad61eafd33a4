#pragma once

// Writing a file the user chose in the save dialog, for the commands that save one.

#include <filesystem>
#include <string_view>

namespace lib {

/// The path to write: "." and `extension` are added only when the chosen name has no extension.
std::filesystem::path target_path(const std::filesystem::path& chosen, std::string_view extension);

}  // namespace lib
