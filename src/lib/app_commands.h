#pragma once

#include "lib/command_table.h"

namespace lib {

// The application's own commands: its version, and opening an address outside the window.
CommandResult app_version(const Args& args, Services& services);
CommandResult open_url(const Args& args, Services& services);

}  // namespace lib
