#pragma once

// Readings a person enters by hand, and the note any reading can carry. A reading entered by
// hand is an ordinary row of `readings`, attached to the person's own source row (see
// devices.h); a monitor's readings can be noted but never edited or deleted, so that a sync
// neither brings a deleted reading back nor fights an edit.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "db/reading_rules.h"

namespace db {

// Each opens its own read-write store connection and runs the store schema step. A broken rule
// fails with every broken rule's sentence, one per line.

/// Adds a reading for an active person; answers its id.
std::expected<std::int64_t, std::string> add_manual_reading(std::int64_t person_id, const ReadingEntry& entry);
/// Replaces every field of a reading entered by hand; an absent note removes the note.
std::expected<void, std::string> update_manual_reading(std::int64_t reading_id, const ReadingEntry& entry);
std::expected<void, std::string> delete_manual_reading(std::int64_t reading_id);
/// Sets the note of any reading; an absent or blank note removes it.
std::expected<void, std::string> set_reading_note(std::int64_t reading_id, const std::optional<std::string>& note);

}  // namespace db
