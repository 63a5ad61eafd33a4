#pragma once

// How a monitor's records become the person's readings: a person has one reading a moment, so a
// record that is already stored, or that a hand-entered reading already holds, is not stored again.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "db/connection.h"
#include "monitor_store/bp_record.h"

namespace monitor_store {

/// Files `records` as readings of `person_id` from the monitor's `device_id`, inside the caller's
/// transaction; the number of new readings.
/// - A record equal to a reading of the device at its time is already stored.
/// - A record equal to a hand-entered reading of the person at its time takes that reading over
///   (it keeps its id and note) and counts as already stored.
/// - A record whose time the device's reading of other values holds is a second measurement in
///   that second (monitors that count whole minutes): it is stored at the next second free for
///   the device, with a note that says so, or found there at a later run.
std::expected<std::uint64_t, std::string> file_records(db::Connection& connection, std::int64_t person_id,
                                                       std::int64_t device_id, std::span<const BpRecord> records);

}  // namespace monitor_store
