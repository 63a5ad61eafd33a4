/*
 * Stores and edits the periods in which a person takes a medication. Input is validated before the
 * store is opened; rules that depend on other rows are checked inside the same transaction as the
 * write, so the rows they were checked against are those the write meets. Operations that start
 * from a medication id load its row first, which supplies the owner and the current dates;
 * deletion instead relies on the number of rows removed. A multi-step write counts only once its
 * commit succeeds.
 */
#include "db/medications.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "db/insight/medication_changes.h"
#include "db/people.h"
#include "db/schema.h"
#include "db/sql_now.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "util/calendar_date.h"

namespace db {
namespace {

// The id settles the order of periods that start on the same day, the later added one first.
constexpr std::string_view kPeriodsOfPerson = R"sql(
SELECT id, name, dose, schedule, started_on, stopped_on, note FROM medications
WHERE person_id = ?1 ORDER BY started_on DESC, id DESC
)sql";

// Reads by position, so each SELECT used with it must give these seven columns first and in this
// order. `find_medication` puts its extra `person_id` after them, at 7.
Medication read_medication(const Statement& row) {
    return {row.integer(0),
            {.name = row.text(1),
             .dose = row.text(2),
             .schedule = row.text(3),
             .started_on = row.text(4),
             .stopped_on = row.optional_text(5),
             .note = row.optional_text(6)}};
}

// Takes the caller's connection so that `require_no_overlap` reads within the open transaction. A
// failed step drops the rows gathered so far; a partial list is never returned.
std::expected<std::vector<Medication>, std::string> periods_of(Connection& connection, std::int64_t person_id) {
    auto statement = query(connection, kPeriodsOfPerson, "Failed to read medications", person_id);
    if (!statement) return std::unexpected(statement.error());
    std::vector<Medication> periods;
    for (;;) {
        auto row = statement->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return periods;
        periods.push_back(read_medication(*statement));
    }
}

// A period together with its owner, whom `Medication` doesn't carry but the overlap check and the
// insert need.
struct StoredMedication {
    std::int64_t person_id = 0;
    Medication medication;
};

// A missing row is an error here, so callers can update by id afterwards without counting the
// changed rows.
std::expected<StoredMedication, std::string> find_medication(Connection& connection, std::int64_t medication_id) {
    auto row = query_row(connection,
                         "SELECT id, name, dose, schedule, started_on, stopped_on, note, person_id FROM medications "
                         "WHERE id = ?1",
                         "Failed to find medication", medication_id);
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(fmt::format("Medication id {} not found.", medication_id));
    return StoredMedication{(*row)->integer(7), read_medication(**row)};
}

// Joins all broken rules into one message, a sentence per line, and takes today's date once for
// the whole entry.
std::expected<MedicationEntry, std::string> checked(const MedicationEntry& entry) {
    auto medication = check_medication(entry, local_today());
    if (!medication) return std::unexpected(fmt::format("{}", fmt::join(medication.error(), "\n")));
    return std::move(*medication);
}

std::string period_text(const MedicationEntry& period) {
    if (!period.stopped_on) return fmt::format("from {}, still taken", period.started_on);
    return fmt::format("{} to {}", period.started_on, *period.stopped_on);
}

/// Two periods of one medication at once would count it twice; `except` is the period being replaced.
std::expected<void, std::string> require_no_overlap(Connection& connection, std::int64_t person_id,
                                                    const MedicationEntry& entry, std::int64_t except = 0) {
    // Loads all the person's periods and compares names in code, because `same_medication` decides
    // what counts as the same name and SQL equality might not agree.
    auto periods = periods_of(connection, person_id);
    if (!periods) return std::unexpected(periods.error());
    // '~' sorts after every date, so an open period runs on for ever.
    const auto last_day = [](const MedicationEntry& period) { return period.stopped_on.value_or("~"); };
    for (const Medication& other : *periods) {
        // The default `except` of 0 leaves nothing out, as SQLite numbers new rows from 1. An edit
        // passes its own id, or a period would clash with its stored self.
        if (other.medication_id == except || !insight::same_medication(other.entry.name, entry.name)) continue;
        // Both end days count as taken, so sharing one day is an overlap. A period from 2024-03-01
        // to 2024-03-10 clashes with one starting on 2024-03-10, since each starts no later than
        // the other ends; one starting on 2024-03-11 is free.
        if (entry.started_on <= last_day(other.entry) && other.entry.started_on <= last_day(entry))
            return std::unexpected(
                fmt::format("Dates overlap another period of {} ({}).", other.entry.name, period_text(other.entry)));
    }
    return {};
}

// Checks nothing itself: the entry must already be validated and free of overlaps. `what` names
// the user's action, so a failed insert during a dose change is reported as a dose change.
std::expected<std::int64_t, std::string> insert(Connection& connection, std::int64_t person_id,
                                                const MedicationEntry& entry, std::string_view what) {
    if (auto inserted = execute(
            connection,
            "INSERT INTO medications (person_id, name, dose, schedule, started_on, stopped_on, note) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
            what, person_id, entry.name, entry.dose, entry.schedule, entry.started_on, entry.stopped_on, entry.note);
        !inserted)
        return std::unexpected(inserted.error());
    // Must be read on this connection before another insert, as SQLite keeps only the latest
    // rowid.
    return connection.last_insert_rowid();
}

// Requires a date that has already passed validation, as the parsed value is used without a test.
// Calendar arithmetic handles month ends: 2024-03-01 gives 2024-02-29.
std::string day_before(const std::string& date) {
    const auto parsed = util::parse_iso_date(date);
    return util::iso_date(std::chrono::year_month_day{std::chrono::sys_days{*parsed} - std::chrono::days{1}});
}

}  // namespace

std::expected<std::int64_t, std::string> add_medication(std::int64_t person_id, const MedicationEntry& entry) {
    auto medication = checked(entry);
    if (!medication) return std::unexpected(medication.error());
    auto connection = open_store_with_schema();
    if (!connection) return std::unexpected(connection.error());
    constexpr std::string_view what = "Failed to add medication";
    auto transaction = Transaction::begin(*connection, what);
    if (!transaction) return std::unexpected(transaction.error());
    // The person is checked after the transaction begins, so the check and the insert belong to
    // one unit of work.
    if (auto active = require_active_person(*connection, person_id); !active) return std::unexpected(active.error());
    if (auto free = require_no_overlap(*connection, person_id, *medication); !free)
        return std::unexpected(free.error());
    auto id = insert(*connection, person_id, *medication, what);
    if (!id) return id;
    if (auto committed = transaction->commit(what); !committed) return std::unexpected(committed.error());
    return id;
}

// Splits one period in two. A dose taken from 2024-01-01 to 2024-06-30 and changed on 2024-03-01
// becomes an old period ending 2024-02-29 and a new one from 2024-03-01 to 2024-06-30. Together
// they cover exactly the days of the old period, so no new overlap can arise and none is looked
// for.
std::expected<std::int64_t, std::string> change_medication_dose(std::int64_t medication_id, const std::string& dose,
                                                                const std::string& changed_on) {
    // Both inputs are judged before returning, so the user sees a bad dose and a bad date
    // together.
    std::vector<std::string> broken;
    auto new_dose = check_dose(dose);
    if (!new_dose) broken.push_back(new_dose.error());
    if (auto date = past_date_error("Changed on", changed_on, local_today())) broken.push_back(std::move(*date));
    if (!broken.empty()) return std::unexpected(fmt::format("{}", fmt::join(broken, "\n")));

    auto connection = open_store_with_schema();
    if (!connection) return std::unexpected(connection.error());
    constexpr std::string_view what = "Failed to change dose";
    auto transaction = Transaction::begin(*connection, what);
    if (!transaction) return std::unexpected(transaction.error());
    auto stored = find_medication(*connection, medication_id);
    if (!stored) return std::unexpected(stored.error());
    const MedicationEntry& current = stored->medication.entry;
    // The current dose keeps at least its first day.
    if (changed_on <= current.started_on)
        return std::unexpected(
            fmt::format("Changed on must be after {}, when this dose was started.", current.started_on));
    // A change on the last day itself is allowed and gives a new period of one day.
    if (current.stopped_on && changed_on > *current.stopped_on)
        return std::unexpected(
            fmt::format("Changed on cannot be after {}, when this dose was stopped.", *current.stopped_on));

    if (auto ended = execute(
            *connection, fmt::format("UPDATE medications SET stopped_on = ?1, updated_at = {} WHERE id = ?2", kSqlNow),
            what, day_before(changed_on), medication_id);
        !ended)
        return std::unexpected(ended.error());
    // `current` was read before the update, so the copy still has the original stop, not the day
    // before the change. Name, schedule and note carry over too.
    MedicationEntry next = current;
    next.dose = std::move(*new_dose);
    next.started_on = changed_on;
    auto id = insert(*connection, stored->person_id, next, what);
    if (!id) return id;
    // The shortened period and its successor become permanent together; keeping only the first
    // would lose the days from `changed_on` on.
    if (auto committed = transaction->commit(what); !committed) return std::unexpected(committed.error());
    return id;
}

std::expected<void, std::string> stop_medication(std::int64_t medication_id, const std::string& stopped_on) {
    if (auto date = past_date_error("Stopped on", stopped_on, local_today())) return std::unexpected(std::move(*date));
    auto connection = open_store_with_schema();
    if (!connection) return std::unexpected(connection.error());
    constexpr std::string_view what = "Failed to stop medication";
    auto transaction = Transaction::begin(*connection, what);
    if (!transaction) return std::unexpected(transaction.error());
    auto stored = find_medication(*connection, medication_id);
    if (!stored) return std::unexpected(stored.error());
    const MedicationEntry& current = stored->medication.entry;
    // A second stop is refused so as not to overwrite the recorded day; `update_medication` can
    // correct it or clear it.
    if (current.stopped_on)
        return std::unexpected(fmt::format("{} was already stopped on {}.", current.name, *current.stopped_on));
    // Equal dates pass, giving a period of a single day. Shortening an open period can't create an
    // overlap, so none is checked.
    if (stopped_on < current.started_on)
        return std::unexpected(fmt::format("Stopped on cannot be before {}, when it was started.", current.started_on));
    if (auto stopped = execute(
            *connection, fmt::format("UPDATE medications SET stopped_on = ?1, updated_at = {} WHERE id = ?2", kSqlNow),
            what, stopped_on, medication_id);
        !stopped)
        return stopped;
    return transaction->commit(what);
}

std::expected<void, std::string> update_medication(std::int64_t medication_id, const MedicationEntry& entry) {
    auto medication = checked(entry);
    if (!medication) return std::unexpected(medication.error());
    auto connection = open_store_with_schema();
    if (!connection) return std::unexpected(connection.error());
    constexpr std::string_view what = "Failed to update medication";
    auto transaction = Transaction::begin(*connection, what);
    if (!transaction) return std::unexpected(transaction.error());
    auto stored = find_medication(*connection, medication_id);
    if (!stored) return std::unexpected(stored.error());
    // The owner comes from the stored row, as an entry names no person; an edit can't move a
    // period to someone else.
    if (auto free = require_no_overlap(*connection, stored->person_id, *medication, medication_id); !free) return free;
    if (auto updated =
            execute(*connection,
                    fmt::format("UPDATE medications SET name = ?1, dose = ?2, schedule = ?3, started_on = ?4, "
                                "stopped_on = ?5, note = ?6, updated_at = {} WHERE id = ?7",
                                kSqlNow),
                    what, medication->name, medication->dose, medication->schedule, medication->started_on,
                    medication->stopped_on, medication->note, medication_id);
        !updated)
        return updated;
    return transaction->commit(what);
}

std::expected<void, std::string> delete_medication(std::int64_t medication_id) {
    auto connection = open_store_with_schema();
    if (!connection) return std::unexpected(connection.error());
    if (auto deleted =
            execute(*connection, "DELETE FROM medications WHERE id = ?1", "Failed to delete medication", medication_id);
        !deleted)
        return deleted;
    // SQLite treats deleting a missing id as success, so only the count of changed rows reveals
    // it.
    if (connection->changes() == 0) return std::unexpected(fmt::format("Medication id {} not found.", medication_id));
    return {};
}

std::expected<std::vector<Medication>, std::string> list_medications(std::int64_t person_id) {
    auto connection = open_store_with_schema();
    if (!connection) return std::unexpected(connection.error());
    return periods_of(*connection, person_id);
}

}  // namespace db
