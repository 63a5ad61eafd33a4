#include "db/home_bp_summary.h"

#include <vector>

#include <fmt/format.h>

#include "db/read_pool.h"
#include "db/statement.h"
#include "util/calendar_date.h"

namespace db {
namespace {

// The latest date is read from the newest stored time as written, like every date of the week;
// a date the calendar does not have is passed over (a modifier makes date() move it on).
constexpr std::string_view kPersonWeekEnd = R"sql(
SELECT p.archived_at IS NOT NULL,
       (SELECT substr(r.taken_at, 1, 10) FROM readings r
        WHERE r.person_id = p.id AND date(substr(r.taken_at, 1, 10), '+0 days') = substr(r.taken_at, 1, 10)
        ORDER BY r.taken_at DESC LIMIT 1),
       date('now', 'localtime')
FROM people p WHERE p.id = ?1
)sql";

// '~' sorts after every character a stored time has after its date, so the range ends with the
// last date's final reading and stays one index range.
constexpr std::string_view kWeekReadings = R"sql(
SELECT taken_at, systolic, diastolic, pulse FROM readings
WHERE person_id = ?1 AND taken_at >= ?2 AND taken_at < (?3 || '~')
)sql";

/// A year 0000 date is refused too: its week would begin before the calendar's first year.
std::optional<std::chrono::year_month_day> parse_end_date(std::string_view text) {
    auto date = util::parse_iso_date(text);
    if (date && date->year() < std::chrono::year{1}) return std::nullopt;
    return date;
}

}  // namespace

const std::string_view kHomeWeekReadingsQuery = kWeekReadings;

std::expected<insight::HomeWeek, std::string> get_home_bp_summary(std::int64_t person_id,
                                                                  const std::optional<std::string>& end_date) {
    std::optional<std::chrono::year_month_day> end;
    if (end_date) {
        end = parse_end_date(*end_date);
        if (!end) return std::unexpected("End date must be a real date in the form YYYY-MM-DD.");
    }

    auto lease = borrow_store_read_only();
    if (!lease) return std::unexpected(lease.error());
    auto person = query_row(**lease, kPersonWeekEnd, "Failed to read profile", person_id);
    if (!person) return std::unexpected(person.error());
    if (!*person) return std::unexpected(fmt::format("Profile id {} not found.", person_id));
    if ((*person)->integer(0) != 0) return std::unexpected(fmt::format("Profile id {} is archived.", person_id));
    if (!end) end = parse_end_date((*person)->text(1));
    if (!end) end = parse_end_date((*person)->text(2));
    if (!end) return std::unexpected("Failed to read the current date.");

    const auto period = insight::week_period(*end);
    auto statement =
        query(**lease, kWeekReadings, "Failed to read readings", person_id, period.first_date, period.last_date);
    if (!statement) return std::unexpected(statement.error());
    std::vector<insight::WeekReading> readings;
    for (;;) {
        auto row = statement->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        readings.push_back({statement->text(0), statement->integer(1), statement->integer(2), statement->integer(3)});
    }
    return insight::summarize_home_week(*end, readings);
}

}  // namespace db
