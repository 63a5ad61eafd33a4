#pragma once

#include <memory>
#include <string_view>

#include "util/log_file.h"

namespace lib {

/// Starts the program's diagnostics log in the data folder's `logs/`. Where there can be none
/// (no home folder, a folder that cannot be written) the program runs on without it, and its
/// log says why.
std::unique_ptr<util::LogFile> open_diagnostics_log(std::string_view program);

}  // namespace lib
