#pragma once

#include "db/insight/home_week.h"
#include "lib/command_table.h"

namespace lib {

// Commands over the local store. Operations that only report success answer with their
// fixed sentence as an ActionResult; records pass through as JSON in their member order.
CommandResult ensure_app_db(const Args& args, Services& services);
CommandResult reset_local_data(const Args& args, Services& services);
CommandResult get_home_cards(const Args& args, Services& services);
CommandResult get_person_readings(const Args& args, Services& services);
CommandResult add_reading(const Args& args, Services& services);
CommandResult update_reading(const Args& args, Services& services);
CommandResult delete_reading(const Args& args, Services& services);
CommandResult set_reading_note(const Args& args, Services& services);
CommandResult export_readings_csv(const Args& args, Services& services);
CommandResult import_readings_csv(const Args& args, Services& services);
CommandResult get_home_bp_summary(const Args& args, Services& services);
CommandResult create_profile(const Args& args, Services& services);
CommandResult rename_profile(const Args& args, Services& services);
CommandResult delete_profile(const Args& args, Services& services);
CommandResult archive_profile(const Args& args, Services& services);
CommandResult get_person_profile(const Args& args, Services& services);
CommandResult update_person_profile(const Args& args, Services& services);

/// A home-measurement week as `get_home_bp_summary` answers it, for every command that shows one.
nlohmann::ordered_json home_week_json(const db::insight::HomeWeek& week);

}  // namespace lib
