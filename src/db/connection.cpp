#include "db/connection.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include "db/backup_folder.h"
#include "db/location.h"
#include "db/private_files.h"
#include "db/sync_run_owners.h"
#include "util/logging.h"

namespace db {
namespace {

// NOMUTEX leaves out SQLite's lock on the connection, so two threads must not use one at the same
// time.
constexpr int kReadWrite = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
constexpr int kReadOnly = SQLITE_OPEN_READONLY;
// Without the CREATE flag a missing file is an open failure instead of a new empty database.
constexpr int kOtherFile = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
// SQLite keeps the WAL setting in the file, but foreign_keys belongs to the connection and has to
// be set on each open.
constexpr const char* kWritePragmas = "PRAGMA foreign_keys=ON; PRAGMA journal_mode=WAL;";

std::expected<Connection, std::string> open_file(const std::filesystem::path& file, int flags,
                                                 std::string_view open_failure) {
    sqlite3* raw = nullptr;
    const int code = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    Connection connection(raw);  // closes the handle SQLite hands back even on failure
    if (code != SQLITE_OK) {
        // There is no handle when SQLite could not allocate one, so the text then comes from the
        // code alone. Otherwise the text belongs to the handle and is copied before the connection
        // closes it.
        const char* message = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(code);
        return std::unexpected(fmt::format("{}: {}", open_failure, message));
    }
    // From here on error_code can return extended values: a broken UNIQUE constraint gives 2067,
    // whose low byte, 19, is the primary code.
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, static_cast<int>(kBusyTimeout.count()));
    return connection;
}

std::expected<Connection, std::string> open_read_write(const std::filesystem::path& file,
                                                       std::string_view open_failure) {
    // This comes before the open because SQLite gives the -wal and -shm files it creates the mode
    // of the database file.
    narrow_store_permissions(file);
    auto connection = open_file(file, kReadWrite, open_failure);
    if (!connection) return connection;
    if (auto pragmas = connection->exec(kWritePragmas, "PRAGMA error"); !pragmas)
        return std::unexpected(pragmas.error());
    // Bookkeeping only: the caller's own work does not depend on it, so it never fails the open.
    if (auto closed = close_abandoned_sync_runs(*connection); !closed)
        util::logger(util::kLibTarget)->warn("{}", closed.error());
    // Coming after the cleanup, the day's copy includes the runs just closed.
    make_daily_backup(*connection);
    return connection;
}

constexpr std::string_view kMonitorOpenFailure = "Failed to open DB";

}  // namespace

Connection::Connection(sqlite3* handle) noexcept : handle_(handle) {}

// sqlite3_close_v2 puts off the real close until any remaining statements are finalized.
void Connection::Closer::operator()(sqlite3* handle) const noexcept { sqlite3_close_v2(handle); }

std::expected<void, std::string> Connection::exec(std::string_view sql, std::string_view what) {
    // sqlite3_exec needs a terminating null, which a string_view does not promise.
    const std::string statements(sql);
    char* message = nullptr;
    const int code = sqlite3_exec(handle(), statements.c_str(), nullptr, nullptr, &message);
    if (code == SQLITE_OK) return {};
    std::string text = message != nullptr ? message : sqlite3_errstr(code);
    sqlite3_free(message);
    return std::unexpected(fmt::format("{}: {}", what, text));
}

std::string Connection::error_message() const { return sqlite3_errmsg(handle()); }

int Connection::error_code() const noexcept { return sqlite3_errcode(handle()); }

std::int64_t Connection::last_insert_rowid() const noexcept { return sqlite3_last_insert_rowid(handle()); }

std::int64_t Connection::changes() const noexcept { return sqlite3_changes64(handle()); }

std::expected<Connection, std::string> open_store() {
    auto file = database_path();
    if (!file) return std::unexpected(file.error());
    if (auto created = create_private_store(*file); !created) return std::unexpected(created.error());
    return open_read_write(*file, "Failed to open database");
}

std::expected<Connection, std::string> open_store_read_only() {
    auto file = database_path();
    if (!file) return std::unexpected(file.error());
    if (!file_exists(*file)) return std::unexpected("DB_NOT_FOUND");
    return open_file(*file, kReadOnly, "Failed to open database");
}

std::expected<Connection, std::string> open_existing_store() {
    auto file = database_path();
    if (!file) return std::unexpected(file.error());
    if (!file_exists(*file)) return std::unexpected(std::string(kDbNotFoundAdvice));
    return open_read_write(*file, kMonitorOpenFailure);
}

// Callers see three outcomes: an error, an empty optional when the file is missing, or an open
// connection.
std::expected<std::optional<Connection>, std::string> open_existing_store_if_present() {
    auto file = database_path();
    if (!file) return std::unexpected(file.error());
    if (!file_exists(*file)) return std::optional<Connection>{};
    auto connection = open_read_write(*file, kMonitorOpenFailure);
    if (!connection) return std::unexpected(connection.error());
    return std::optional<Connection>(std::move(*connection));
}

std::expected<Connection, std::string> open_other_database(const std::filesystem::path& file,
                                                           std::string_view open_failure) {
    return open_file(file, kOtherFile, open_failure);
}

}  // namespace db
