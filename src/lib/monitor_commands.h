#pragma once

#include "lib/command_table.h"

namespace lib {

// Commands over the monitor link. Each runs on a worker and answers with a record or
// the link's error text unchanged.
CommandResult scan_omron_devices(const Args& args, Services& services);
CommandResult omron_debug_dump_chars(const Args& args, Services& services);

}  // namespace lib
