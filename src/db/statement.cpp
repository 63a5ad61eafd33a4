/*
 * Turns SQLite's prepared-statement calls into std::expected results whose errors begin with the
 * caller's words. A statement is prepared, bound, then stepped or run; column reads are meaningful
 * only while the last step returned true. Parameters count from 1 but columns from 0.
 */
#include "db/statement.h"

#include <fmt/format.h>
#include <sqlite3.h>

namespace db {

// The result code is dropped: it would only repeat an error that the last step has already
// returned.
void Statement::Finalizer::operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }

// Copies the words, so the caller's view need not outlive the statement.
Statement::Statement(sqlite3_stmt* statement, std::string_view what) : statement_(statement), what_(what) {}

// Asked of the statement's own handle, so a statement stays valid when its Connection object moves.
std::string Statement::error_message() const { return sqlite3_errmsg(sqlite3_db_handle(statement_.get())); }

std::expected<Statement, std::string> Statement::prepare(Connection& connection, std::string_view sql,
                                                         std::string_view what) {
    sqlite3_stmt* raw = nullptr;
    // The length is passed, so the view needs no terminating NUL. The tail pointer is null: only
    // the first statement in the text is compiled, and scripts of several go through
    // Connection::exec.
    const int code = sqlite3_prepare_v2(connection.handle(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    // Takes ownership before the checks, so every return below releases the handle.
    Statement statement(raw, what);
    if (code != SQLITE_OK) return std::unexpected(fmt::format("{}: {}", what, connection.error_message()));
    // SQLite reports success with a null handle for text that is empty or only a comment.
    if (raw == nullptr) return std::unexpected(fmt::format("{}: no SQL statement given", what));
    return statement;
}

// For bind and reset calls only; the row and done codes of a step would count as failures here.
std::expected<void, std::string> Statement::check(int code) const {
    if (code == SQLITE_OK) return {};
    return std::unexpected(fmt::format("{}: {}", what_, error_message()));
}

std::expected<void, std::string> Statement::bind_one(int index, std::int64_t value) {
    return check(sqlite3_bind_int64(statement_.get(), index, value));
}

std::expected<void, std::string> Statement::bind_one(int index, int value) {
    return bind_one(index, static_cast<std::int64_t>(value));
}

std::expected<void, std::string> Statement::bind_one(int index, double value) {
    return check(sqlite3_bind_double(statement_.get(), index, value));
}

std::expected<void, std::string> Statement::bind_one(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so temporaries may be bound. A
    // view whose data pointer is null binds NULL, not empty text.
    return check(
        sqlite3_bind_text64(statement_.get(), index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

std::expected<void, std::string> Statement::bind_one(int index, const std::string& value) {
    return bind_one(index, std::string_view(value));
}

std::expected<void, std::string> Statement::bind_one(int index, const char* value) {
    // The pointer must not be null, as the view measures its length; bind std::nullopt for NULL.
    return bind_one(index, std::string_view(value));
}

std::expected<void, std::string> Statement::bind_one(int index, std::nullopt_t) {
    return check(sqlite3_bind_null(statement_.get(), index));
}

std::expected<bool, std::string> Statement::step(std::string_view what) {
    const int code = sqlite3_step(statement_.get());
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    return std::unexpected(fmt::format("{}: {}", what, error_message()));
}

// Steps until done, discarding any rows, because a single step may leave a statement unfinished.
std::expected<void, std::string> Statement::run() {
    for (;;) {
        auto row = step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return {};
    }
}

std::expected<void, std::string> Statement::reset() {
    // A failure of the last step is reported by that step; reset only rewinds.
    sqlite3_reset(statement_.get());
    // Rewinding keeps the old bindings; clearing them makes a parameter left unbound next time
    // NULL and not the previous row's value.
    return check(sqlite3_clear_bindings(statement_.get()));
}

bool Statement::is_null(int column) const { return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL; }

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_.get(), column); }

double Statement::number(int column) const { return sqlite3_column_double(statement_.get(), column); }

std::string Statement::text(int column) const {
    // Must come before the byte count: this call may convert the value to text, and the count then
    // refers to that text. An integer 42 reads as "42" with 2 bytes.
    const auto* bytes = sqlite3_column_text(statement_.get(), column);
    if (bytes == nullptr) return {};
    // Copied because SQLite's pointer lasts only until the next step, reset or conversion.
    return std::string(reinterpret_cast<const char*>(bytes),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column)));
}

std::optional<std::int64_t> Statement::optional_integer(int column) const {
    // The null check comes first, since a plain read would turn NULL into 0.
    if (is_null(column)) return std::nullopt;
    return integer(column);
}

std::optional<double> Statement::optional_number(int column) const {
    if (is_null(column)) return std::nullopt;
    return number(column);
}

std::optional<std::string> Statement::optional_text(int column) const {
    if (is_null(column)) return std::nullopt;
    return text(column);
}

}  // namespace db
