#pragma once

#include "lib/command_table.h"

namespace lib {

// Commands over the monitor link. Each runs on a worker and answers with a record or
// the link's error text unchanged.
CommandResult scan_omron_devices(const Args& args, Services& services);
CommandResult omron_debug_dump_chars(const Args& args, Services& services);

// Pairing, the paired-device registry, synchronisation runs and clock setting.
CommandResult pair_omron_device(const Args& args, Services& services);
CommandResult list_omron_paired_devices(const Args& args, Services& services);
CommandResult bind_omron_device_to_person(const Args& args, Services& services);
CommandResult unbind_omron_device(const Args& args, Services& services);
CommandResult disable_omron_device(const Args& args, Services& services);
CommandResult enable_omron_device(const Args& args, Services& services);
CommandResult refresh_omron_paired_device_metadata(const Args& args, Services& services);
CommandResult sync_omron_device(const Args& args, Services& services);
CommandResult sync_omron_person_device(const Args& args, Services& services);
CommandResult sync_omron_device_time(const Args& args, Services& services);
CommandResult sync_omron_person_device_time(const Args& args, Services& services);
/// The syncs in flight and how far each has got.
CommandResult get_sync_progress(const Args& args, Services& services);

}  // namespace lib
