#pragma once

#include "lib/command_table.h"

namespace lib {

// What each person takes, its changes, and the home-measurement weeks before and after each.
CommandResult add_medication(const Args& args, Services& services);
CommandResult change_medication_dose(const Args& args, Services& services);
CommandResult stop_medication(const Args& args, Services& services);
CommandResult update_medication(const Args& args, Services& services);
CommandResult delete_medication(const Args& args, Services& services);
CommandResult list_medications(const Args& args, Services& services);
CommandResult get_medication_changes(const Args& args, Services& services);

}  // namespace lib
