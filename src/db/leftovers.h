#pragma once

namespace db {

/// Removes what a backup or a restore that was cut short (a crash, a power cut) left in the data
/// folder and in `backups/`: the hidden ".{name}.{random}.part" copies, each a full copy of the
/// data, with their journals. Skipped while a sync or a restore runs, since those may be writing
/// such a file right now; the next start tries again. Best effort: a failure is logged.
void remove_interrupted_copies();

}  // namespace db
