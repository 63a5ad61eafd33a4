#include "db/readings.h"

#include "db/read_pool.h"
#include "db/statement.h"

namespace db {
namespace {

// A stored pulse of 0 is a reading without one (the column predates readings that lack it): it reads
// as none and stays out of every pulse mean.

// Every per-person lookup below is a correlated subquery or join on readings(person_id, taken_at),
// so the cost follows the number of people and the rows shown, not the size of the history.
// CROSS JOIN pins people as the outer loop: otherwise SQLite may walk every reading to build the window.
constexpr std::string_view kHomeCards = R"sql(
SELECT p.id, p.name,
       lr.taken_at, lr.systolic, lr.diastolic, NULLIF(lr.pulse, 0),
       CASE WHEN ld.device_name IS NOT NULL AND ld.device_name <> '' THEN ld.device_name
            ELSE ld.device_identifier END, ld.source,
       w.systolic, w.diastolic, w.pulse, w.count, w.pulse_count,
       sd.last_sync_attempt_at, sd.last_sync_success_at, sd.last_error_code
FROM people p
LEFT JOIN readings lr ON lr.id = (
    SELECT r.id FROM readings r JOIN devices d ON d.id = r.device_id
    WHERE r.person_id = p.id ORDER BY r.taken_at DESC LIMIT 1)
LEFT JOIN devices ld ON ld.id = lr.device_id
LEFT JOIN (
    SELECT r.person_id,
           ROUND(AVG(r.systolic), 1) AS systolic,
           ROUND(AVG(r.diastolic), 1) AS diastolic,
           ROUND(AVG(NULLIF(r.pulse, 0)), 1) AS pulse,
           COUNT(*) AS count,
           COUNT(NULLIF(r.pulse, 0)) AS pulse_count
    FROM people q
    CROSS JOIN readings r ON r.person_id = q.id
     AND r.taken_at >= (SELECT datetime(MAX(m.taken_at), '-7 days') FROM readings m WHERE m.person_id = q.id)
    WHERE q.archived_at IS NULL
    GROUP BY r.person_id) w ON w.person_id = p.id
LEFT JOIN devices sd ON sd.id = (
    SELECT d.id FROM devices d WHERE d.person_id = p.id ORDER BY d.last_sync_attempt_at DESC LIMIT 1)
WHERE p.archived_at IS NULL
ORDER BY p.name
)sql";

// The julianday test defines the window. It cannot use the index, so a text bound one calendar day
// wider narrows the scan to an index range first: a stored time whose date sorts before the day
// preceding the window start lies more than a day (more than any zone offset) before it.
constexpr std::string_view kPersonReadings = R"sql(
SELECT r.taken_at, r.systolic, r.diastolic, NULLIF(r.pulse, 0),
       CASE WHEN d.device_name IS NOT NULL AND d.device_name <> '' THEN d.device_name
            ELSE d.device_identifier END,
       d.source, r.id, r.note
FROM readings r JOIN devices d ON d.id = r.device_id
WHERE r.person_id = ?1
  AND r.taken_at >= COALESCE(date((SELECT julianday(replace(MAX(m.taken_at), 'Z', '+00:00'))
                                   FROM readings m WHERE m.person_id = ?1) - ?2 - 1), '')
  AND julianday(replace(r.taken_at, 'Z', '+00:00')) >=
      julianday(replace((SELECT MAX(m.taken_at) FROM readings m WHERE m.person_id = ?1), 'Z', '+00:00')) - ?2
ORDER BY r.taken_at DESC
LIMIT ?3
)sql";

/// Steps through the rows of a started query: the first step failing is the query's failure, later ones a row's.
template <typename Row>
std::expected<std::vector<Row>, std::string> collect(Statement& statement, Row (*read)(const Statement&)) {
    std::vector<Row> rows;
    for (bool first = true;; first = false) {
        auto row = statement.step(first ? "Query error" : "Row error");
        if (!row) return std::unexpected(row.error());
        if (!*row) return rows;
        rows.push_back(read(statement));
    }
}

LatestReading read_reading(const Statement& row, int first) {
    return {row.text(first),     row.integer(first + 1), row.integer(first + 2), row.optional_integer(first + 3),
            row.text(first + 4), row.text(first + 5)};
}

HomeCard read_card(const Statement& row) {
    HomeCard card{row.integer(0),        row.text(1),          {}, {}, row.optional_text(13),
                  row.optional_text(14), row.optional_text(15)};
    if (!row.is_null(2)) card.latest = read_reading(row, 2);
    if (!row.is_null(11))
        card.avg7 = Avg7{row.number(8), row.number(9), row.optional_number(10), row.integer(11), row.integer(12)};
    return card;
}

PersonReading read_person_reading(const Statement& row) {
    return {read_reading(row, 0), row.integer(6), row.optional_text(7)};
}

}  // namespace

const std::string_view kHomeCardsQuery = kHomeCards;

std::expected<std::vector<HomeCard>, std::string> get_home_cards() {
    auto lease = borrow_store_read_only();
    if (!lease) return std::unexpected(lease.error());
    if (auto pragma = (*lease)->exec("PRAGMA foreign_keys=ON;", "PRAGMA error"); !pragma)
        return std::unexpected(pragma.error());
    auto statement = Statement::prepare(**lease, kHomeCardsQuery, "SQL prepare error");
    if (!statement) return std::unexpected(statement.error());
    return collect(*statement, &read_card);
}

std::expected<std::vector<PersonReading>, std::string> get_person_readings(std::int64_t person_id, std::int64_t days,
                                                                           std::int64_t limit) {
    auto lease = borrow_store_read_only();
    if (!lease) return std::unexpected(lease.error());
    auto statement = query(**lease, kPersonReadings, "SQL prepare error", person_id, static_cast<double>(days), limit);
    if (!statement) return std::unexpected(statement.error());
    return collect(*statement, &read_person_reading);
}

}  // namespace db
