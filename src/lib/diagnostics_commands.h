#pragma once

#include <expected>
#include <optional>
#include <string>

#include "diagnose/bundle.h"
#include "lib/command_table.h"

namespace monitor_link {
class Link;
}  // namespace monitor_link

namespace lib {

/// The logs folder the diagnostics log is written to; none without a home folder.
std::filesystem::path diagnostics_logs_folder();

/// This program's diagnostics archive, with the characteristic dump of `dump_ble_id` when given.
std::expected<diagnose::Archive, std::string> make_diagnostics(monitor_link::Link& link,
                                                               const std::optional<std::string>& dump_ble_id);

/// What "Save diagnostics" will write: `files` (each `name` and `description`) and `not_included`.
CommandResult diagnostics_contents(const Args& args, Services& services);
/// Asks the save dialog where, writes the archive there, and answers `saved` / `path`.
CommandResult save_diagnostics(const Args& args, Services& services);
/// The archive itself, `file_name` and `bytes_base64`, for a page that downloads it.
CommandResult diagnostics_archive(const Args& args, Services& services);

}  // namespace lib
