/*
 * Checks a batch of readings, compares those that pass with the person's stored readings and with
 * each other, then reports the result or stores the new ones. Rows pass through check_reading,
 * stored_between loads what the person has in the batch's time span, sort_out splits the rows, and
 * store inserts the fresh ones. A preview and a commit share this path until the outcome is
 * complete; only then does a commit turn rejections into a failure or go on to write. Rejections
 * from each stage gather in the one ImportOutcome.
 */
#include "db/readings_import.h"

#include <algorithm>
#include <map>
#include <ranges>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "db/devices.h"
#include "db/people.h"
#include "db/schema.h"
#include "db/statement.h"
#include "db/transaction.h"

namespace db {
namespace {

// Holds the entry as check_reading returned it, not as the batch supplied it, so comparisons and
// inserts use the checked values.
struct CheckedRow {
    int line = 0;
    ReadingEntry entry;
};

using ByTime = std::multimap<std::string, ReadingEntry, std::less<>>;

/// The same measurement, whatever its note says.
bool same_values(const ReadingEntry& a, const ReadingEntry& b) {
    // The note is left out on purpose: a row that differs from a stored reading only in its note
    // counts as a duplicate, and its note is not stored.
    return a.taken_at == b.taken_at && a.systolic == b.systolic && a.diastolic == b.diastolic && a.pulse == b.pulse;
}

/// The person's stored readings from `first` to `last`: one index range, however long the file.
std::expected<ByTime, std::string> stored_between(Connection& connection, std::int64_t person_id,
                                                  const std::string& first, const std::string& last) {
    // NULLIF turns a stored pulse of 0 into none, so such a reading can equal an entry without a
    // pulse. BETWEEN includes both ends, which the batch's earliest and latest rows need.
    auto statement = query(connection,
                           "SELECT taken_at, systolic, diastolic, NULLIF(pulse, 0) FROM readings "
                           "WHERE person_id = ?1 AND taken_at BETWEEN ?2 AND ?3",
                           "Failed to inspect readings", person_id, first, last);
    if (!statement) return std::unexpected(statement.error());
    ByTime stored;
    for (;;) {
        auto row = statement->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return stored;
        ReadingEntry entry{statement->text(0), statement->integer(1), statement->integer(2),
                           statement->optional_integer(3)};
        // The key is copied before the entry is moved from, because a pair builds its first member
        // before its second.
        stored.emplace(entry.taken_at, std::move(entry));
    }
}

/// Sorts rows that meet the rules into new ones, duplicates and clashes: a person has one reading
/// a moment, so the same time with other values is a conflict the user must settle.
std::vector<ImportRow> sort_out(const std::vector<CheckedRow>& rows, const ByTime& stored, ImportOutcome& outcome) {
    std::vector<ImportRow> fresh;
    // Holds only rows accepted as fresh, by time. The pointers lead into `rows`, which must stay
    // unchanged while this map is in use.
    std::map<std::string, const CheckedRow*, std::less<>> earlier;
    for (const CheckedRow& row : rows) {
        const auto [first, last] = stored.equal_range(row.entry.taken_at);
        const auto in_file = earlier.find(row.entry.taken_at);
        if (std::any_of(first, last, [&](const auto& kept) { return same_values(kept.second, row.entry); }) ||
            (first == last && in_file != earlier.end() && same_values(in_file->second->entry, row.entry))) {
            ++outcome.duplicates;
        } else if (first != last) {
            outcome.rejected.push_back({row.line, "Date and time matches a different reading already stored."});
        } else if (in_file != earlier.end()) {
            outcome.rejected.push_back({row.line, fmt::format("Date and time matches a different reading on line {}.",
                                                              in_file->second->line)});
        } else {
            earlier.emplace(row.entry.taken_at, &row);
            fresh.push_back({row.line, row.entry});
        }
    }
    return fresh;
}

std::expected<void, std::string> store(Connection& connection, std::int64_t person_id,
                                       const std::vector<ImportRow>& fresh) {
    auto source = manual_source_id(connection, person_id);
    if (!source) return std::unexpected(source.error());
    auto insert = Statement::prepare(connection,
                                     "INSERT INTO readings (person_id, device_id, taken_at, systolic, diastolic, "
                                     "pulse, note) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                                     "Failed to import readings");
    if (!insert) return std::unexpected(insert.error());
    for (const ImportRow& row : fresh) {
        const ReadingEntry& e = row.entry;
        // SQLite refuses new bindings on a statement that has been stepped until it is reset, so
        // each row starts with a reset.
        if (auto reset = insert->reset(); !reset) return reset;
        if (auto bound =
                insert->bind(person_id, *source, e.taken_at, e.systolic, e.diastolic, stored_pulse(e.pulse), e.note);
            !bound)
            return bound;
        if (auto inserted = insert->run(); !inserted) return inserted;
    }
    return {};
}

}  // namespace

std::expected<ImportOutcome, std::string> import_readings(std::int64_t person_id, const ImportBatch& batch,
                                                          bool commit) {
    ImportOutcome outcome{.rejected = batch.rejected};
    std::vector<CheckedRow> rows;
    // Read once, so that every row is checked against the same moment.
    const std::string now = local_now();
    for (const ImportRow& row : batch.rows) {
        if (auto checked = check_reading(row.entry, now))
            rows.push_back({row.line, std::move(*checked)});
        else
            outcome.rejected.push_back({row.line, fmt::format("{}", fmt::join(checked.error(), " "))});
    }

    auto connection = open_store_with_schema();
    if (!connection) return std::unexpected(connection.error());
    constexpr std::string_view what = "Failed to import readings";
    // Declared after the connection, so it is destroyed first. It begins before the lookups below,
    // which puts the comparison and the inserts in the same transaction.
    std::optional<Transaction> transaction;
    if (commit) {
        auto begun = Transaction::begin(*connection, what);
        if (!begun) return std::unexpected(begun.error());
        transaction.emplace(std::move(*begun));
    }
    if (auto active = require_active_person(*connection, person_id); !active) return std::unexpected(active.error());

    ByTime stored;
    // minmax needs at least one element; without rows there is nothing to compare and `stored`
    // stays empty.
    if (!rows.empty()) {
        const auto [first, last] = std::ranges::minmax(
            rows | std::views::transform([](const CheckedRow& row) { return std::string_view(row.entry.taken_at); }));
        auto found = stored_between(*connection, person_id, std::string(first), std::string(last));
        if (!found) return std::unexpected(found.error());
        stored = std::move(*found);
    }
    outcome.fresh = sort_out(rows, stored, outcome);
    outcome.new_readings = static_cast<std::int64_t>(outcome.fresh.size());
    // Unreadable lines, failed checks and clashes were appended in that order. Sorting puts the
    // lowest line first, which the commit error below quotes; stability keeps several reasons for
    // one line in order.
    std::ranges::stable_sort(outcome.rejected, {}, &RejectedLine::line);
    if (!commit) return outcome;

    if (!outcome.rejected.empty()) {
        const RejectedLine& first = outcome.rejected.front();
        return std::unexpected(fmt::format("Nothing was imported. Line {}: {}", first.line, first.reason));
    }
    if (auto stored_rows = store(*connection, person_id, outcome.fresh); !stored_rows)
        return std::unexpected(stored_rows.error());
    if (auto committed = transaction->commit(what); !committed) return std::unexpected(committed.error());
    return outcome;
}

}  // namespace db
