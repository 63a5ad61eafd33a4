#pragma once

#include "lib/command_table.h"

namespace lib {

// Backing the store up to a file and restoring it from one. With a `path` the file is that one
// (the dev server, tests, varnolite); without one the user picks it in the window's dialog.

/// `backup_store`: answers `saved` and `path`; a given path is never overwritten, as no dialog
/// asked the user.
CommandResult backup_store(const Args& args, Services& services);

/// `automatic_backup_status`: `last_made_on` (the local date of the newest automatic backup),
/// `failed_on` and `failure` (when and why an attempt since then failed); each null when none.
CommandResult automatic_backup_status(const Args& args, Services& services);

/// `get_restore_progress`: `percent`, how far the restore in flight has come, or null when none runs.
CommandResult get_restore_progress(const Args& args, Services& services);

/// `restore_store`: answers `restored`, `path` (the backup) and `safety_copy` (where the data it
/// replaced was kept; null when there was none).
CommandResult restore_store(const Args& args, Services& services);

}  // namespace lib
