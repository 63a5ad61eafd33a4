#pragma once

#include "lib/command_table.h"
#include "updates/settings.h"

namespace lib {

/// The updater's built-in settings (endpoint, public key, version) with the environment's overrides.
updates::Settings built_in_update_settings();

// The update commands; each runs on a worker and answers the updater's texts unchanged.
CommandResult check_for_updates(const Args& args, Services& services);
CommandResult install_update(const Args& args, Services& services);

}  // namespace lib
