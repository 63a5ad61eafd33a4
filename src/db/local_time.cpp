/*
 * Reads the local date, time and weekday from SQLite by running one query on a throwaway in-memory
 * database. Smart pointers own both handles, so every return path releases them.
 */
#include "db/local_time.h"

#include <sqlite3.h>

#include <memory>

#include <fmt/format.h>

namespace db {
namespace {

struct SqliteCloser {
    void operator()(sqlite3* handle) const noexcept { sqlite3_close(handle); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};

}  // namespace

std::expected<LocalTime, std::string> local_time_now() {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Owned before the result is checked, because SQLite usually hands back a handle even when
    // opening fails, and it must still be closed.
    std::unique_ptr<sqlite3, SqliteCloser> connection(raw);
    if (opened != SQLITE_OK)
        return std::unexpected(
            fmt::format("Failed to open temp DB: {}", raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(opened)));

    const auto query_failed = [&] {
        return std::unexpected(fmt::format("Failed to compute local time fields: {}", sqlite3_errmsg(raw)));
    };
    sqlite3_stmt* raw_statement = nullptr;
    // One statement for all seven fields: SQLite keeps 'now' fixed within a step, so a call at
    // midnight cannot pair the old day with the new hour.
    if (sqlite3_prepare_v2(raw,
                           "SELECT CAST(strftime('%Y', 'now', 'localtime') AS INTEGER), "
                           "CAST(strftime('%m', 'now', 'localtime') AS INTEGER), "
                           "CAST(strftime('%d', 'now', 'localtime') AS INTEGER), "
                           "CAST(strftime('%H', 'now', 'localtime') AS INTEGER), "
                           "CAST(strftime('%M', 'now', 'localtime') AS INTEGER), "
                           "CAST(strftime('%S', 'now', 'localtime') AS INTEGER), "
                           "CAST(strftime('%w', 'now', 'localtime') AS INTEGER)",
                           -1, &raw_statement, nullptr) != SQLITE_OK)
        return query_failed();
    // Declared after `connection` and so finalized before it; sqlite3_close refuses to close while
    // a statement is open.
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(raw_statement);
    if (sqlite3_step(raw_statement) != SQLITE_ROW) return query_failed();

    const auto field = [raw_statement](int column) { return sqlite3_column_int(raw_statement, column); };
    return LocalTime{field(0), field(1), field(2), field(3), field(4), field(5), field(6)};
}

}  // namespace db
