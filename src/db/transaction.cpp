/*
 * Runs SQLite transactions as scoped objects: begin opens one on the connection's handle, commit
 * ends it, and the destructor rolls back whatever still holds a handle. The handle doubles as the
 * state, so a committed or moved-from object holds null.
 */
#include "db/transaction.h"

#include <fmt/format.h>
#include <sqlite3.h>

namespace db {
namespace {

std::expected<void, std::string> exec(sqlite3* handle, const char* sql, std::string_view what) {
    if (sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return {};
    return std::unexpected(fmt::format("{}: {}", what, sqlite3_errmsg(handle)));
}

}  // namespace

std::expected<Transaction, std::string> Transaction::begin(Connection& connection, std::string_view what) {
    if (auto begun = exec(connection.handle(), "BEGIN IMMEDIATE", what); !begun) return std::unexpected(begun.error());
    return Transaction(connection.handle());
}

// Nulling the source keeps its destructor from rolling back the transaction that the new object
// now owns.
Transaction::Transaction(Transaction&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

Transaction::~Transaction() {
    // A failed rollback leaves nothing to do: SQLite ends the transaction when the connection closes.
    if (handle_ != nullptr) sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::expected<void, std::string> Transaction::commit(std::string_view what) {
    if (handle_ == nullptr) return std::unexpected(fmt::format("{}: transaction already ended", what));
    // A failed COMMIT keeps the handle, so the destructor still rolls back.
    if (auto committed = exec(handle_, "COMMIT", what); !committed) return committed;
    handle_ = nullptr;
    return {};
}

}  // namespace db
