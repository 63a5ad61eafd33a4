#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "lib/command_table.h"

namespace lib {

/// The largest CSV file `open_readings_csv` reads: far more readings than a household has.
inline constexpr std::uintmax_t kMaxReadingsFileBytes = 20 * 1024 * 1024;

/// The text of a readings file of at most `kMaxReadingsFileBytes`; bytes that are not UTF-8 read
/// as U+FFFD. Fails with the system's words.
std::expected<std::string, std::string> read_readings_file(const std::filesystem::path& path);

/// `save_readings_csv`: asks the save dialog where the exported readings go and writes them there.
CommandResult save_readings_csv(const Args& args, Services& services);

/// `open_readings_csv`: asks the open dialog for a CSV file and answers its `path` and `text`
/// (`read_readings_file`), or null when the user cancels.
CommandResult open_readings_csv(const Args& args, Services& services);

}  // namespace lib
