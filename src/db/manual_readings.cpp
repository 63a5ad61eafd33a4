/*
 * Adds, edits and deletes readings entered by hand, and sets notes on stored readings. Input is
 * checked before the store is opened, so a refused entry touches nothing. Adding, editing and
 * deleting then hold one transaction around their lookups and the write, so that what was checked
 * still holds when the row changes; a failure on the way returns before the commit. Setting a note
 * is a single statement and opens no transaction.
 */
#include "db/manual_readings.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "db/devices.h"
#include "db/people.h"
#include "db/schema.h"
#include "db/statement.h"
#include "db/transaction.h"

namespace db {
namespace {

struct StoredReading {
    std::int64_t person_id = 0;
    bool entered_by_hand = false;
};

std::expected<ReadingEntry, std::string> checked(const ReadingEntry& entry) {
    // Callers store the reading returned here, not their own entry. The problems found are joined,
    // one per line, into a single message.
    auto reading = check_reading(entry, local_now());
    if (!reading) return std::unexpected(fmt::format("{}", fmt::join(reading.error(), "\n")));
    return std::move(*reading);
}

std::expected<StoredReading, std::string> find_reading(Connection& connection, std::int64_t reading_id) {
    // The comparison gives 1 or 0, so one row tells both whose reading it is and whether it was
    // entered by hand.
    auto row = query_row(connection,
                         "SELECT r.person_id, d.source = 'manual' FROM readings r JOIN devices d ON d.id = r.device_id "
                         "WHERE r.id = ?1",
                         "Failed to find reading", reading_id);
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(fmt::format("Reading id {} not found.", reading_id));
    return StoredReading{(*row)->integer(0), (*row)->integer(1) != 0};
}

/// One person has at most one reading a moment: a second one entered at the same time is a slip.
std::expected<void, std::string> require_free_time(Connection& connection, std::int64_t person_id,
                                                   const std::string& taken_at, std::int64_t except_reading = 0) {
    // Counts readings from every source, so a monitor's reading at 08:00:00 also blocks an entry
    // by hand for that second. `except_reading` lets an edited reading keep its own time; the
    // default 0 excludes none, as SQLite numbers rows from 1.
    auto taken = query_value<std::int64_t>(
        connection, "SELECT COUNT(*) FROM readings WHERE person_id = ?1 AND taken_at = ?2 AND id <> ?3",
        "Failed to inspect readings", person_id, taken_at, except_reading);
    if (!taken) return std::unexpected(taken.error());
    if (taken->value_or(0) > 0) return std::unexpected("Date and time matches a reading already stored.");
    return {};
}

}  // namespace

std::expected<std::int64_t, std::string> add_manual_reading(std::int64_t person_id, const ReadingEntry& entry) {
    auto reading = checked(entry);
    if (!reading) return std::unexpected(reading.error());
    auto connection = open_store_with_schema();
    if (!connection) return std::unexpected(connection.error());
    constexpr std::string_view what = "Failed to add reading";
    // Begun before the first check: `manual_source_id` may create a row, which must not stay
    // behind if the insert fails.
    auto transaction = Transaction::begin(*connection, what);
    if (!transaction) return std::unexpected(transaction.error());
    if (auto active = require_active_person(*connection, person_id); !active) return std::unexpected(active.error());
    if (auto free = require_free_time(*connection, person_id, reading->taken_at); !free)
        return std::unexpected(free.error());
    auto source = manual_source_id(*connection, person_id);
    if (!source) return std::unexpected(source.error());
    if (auto inserted =
            execute(*connection,
                    "INSERT INTO readings (person_id, device_id, taken_at, systolic, diastolic, pulse, note) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                    what, person_id, *source, reading->taken_at, reading->systolic, reading->diastolic,
                    stored_pulse(reading->pulse), reading->note);
        !inserted)
        return std::unexpected(inserted.error());
    // Read only after this insert, since creating the source row on the same connection may have
    // set an earlier value.
    const std::int64_t id = connection->last_insert_rowid();
    if (auto committed = transaction->commit(what); !committed) return std::unexpected(committed.error());
    return id;
}

std::expected<void, std::string> update_manual_reading(std::int64_t reading_id, const ReadingEntry& entry) {
    auto reading = checked(entry);
    if (!reading) return std::unexpected(reading.error());
    auto connection = open_store_with_schema();
    if (!connection) return std::unexpected(connection.error());
    constexpr std::string_view what = "Failed to update reading";
    auto transaction = Transaction::begin(*connection, what);
    if (!transaction) return std::unexpected(transaction.error());
    auto stored = find_reading(*connection, reading_id);
    if (!stored) return std::unexpected(stored.error());
    if (!stored->entered_by_hand)
        return std::unexpected("Readings from a monitor cannot be edited; add a note instead.");
    // The person comes from the stored row, and the reading's own id is passed so that correcting
    // only the figures does not clash with itself.
    if (auto free = require_free_time(*connection, stored->person_id, reading->taken_at, reading_id); !free)
        return free;
    // Replaces every entered value, note included, instead of merging; person and device stay as
    // they were.
    if (auto updated = execute(*connection,
                               "UPDATE readings SET taken_at = ?1, systolic = ?2, diastolic = ?3, pulse = ?4, "
                               "note = ?5 WHERE id = ?6",
                               what, reading->taken_at, reading->systolic, reading->diastolic,
                               stored_pulse(reading->pulse), reading->note, reading_id);
        !updated)
        return updated;
    return transaction->commit(what);
}

std::expected<void, std::string> delete_manual_reading(std::int64_t reading_id) {
    auto connection = open_store_with_schema();
    if (!connection) return std::unexpected(connection.error());
    constexpr std::string_view what = "Failed to delete reading";
    auto transaction = Transaction::begin(*connection, what);
    if (!transaction) return std::unexpected(transaction.error());
    // Looked up first for two reasons: a DELETE that matches no row still succeeds, and the lookup
    // tells a reading entered by hand from a monitor's.
    auto stored = find_reading(*connection, reading_id);
    if (!stored) return std::unexpected(stored.error());
    if (!stored->entered_by_hand) return std::unexpected("Readings from a monitor cannot be deleted.");
    if (auto deleted = execute(*connection, "DELETE FROM readings WHERE id = ?1", what, reading_id); !deleted)
        return deleted;
    return transaction->commit(what);
}

std::expected<void, std::string> set_reading_note(std::int64_t reading_id, const std::optional<std::string>& note) {
    auto normalized = normalize_note(note);
    if (!normalized) return std::unexpected(normalized.error());
    auto connection = open_store_with_schema();
    if (!connection) return std::unexpected(connection.error());
    // The source is not checked, because a monitor's readings take notes too, unlike edits.
    if (auto updated = execute(*connection, "UPDATE readings SET note = ?1 WHERE id = ?2", "Failed to save note",
                               *normalized, reading_id);
        !updated)
        return updated;
    // SQLite counts a matched row even when the note is the same as before, so 0 changes means
    // that the id does not exist.
    if (connection->changes() == 0) return std::unexpected(fmt::format("Reading id {} not found.", reading_id));
    return {};
}

}  // namespace db
