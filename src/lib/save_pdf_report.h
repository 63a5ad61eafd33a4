#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "lib/command_table.h"

namespace lib {

/// Writes the report where the user chose (nothing chosen: not saved) and answers
/// the `saved` / `path` record.
CommandResult save_pdf_to(const std::optional<std::filesystem::path>& chosen, std::span<const std::uint8_t> bytes);

/// `save_pdf_report`: asks the save dialog for a path, then `save_pdf_to`.
CommandResult save_pdf_report(const Args& args, Services& services);

}  // namespace lib
