#pragma once

#include "lib/command_table.h"

namespace lib {

/// The platform the core was built for ("linux" or "macos"), so that the page can speak of
/// the user's own system when it explains Bluetooth.
CommandResult app_platform(const Args& args, Services& services);

}  // namespace lib
