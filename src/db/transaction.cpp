#include "db/transaction.h"

#include <fmt/format.h>
#include <sqlite3.h>

namespace db {

std::expected<Transaction, std::string> Transaction::begin(Connection& connection, std::string_view what) {
    if (auto begun = connection.exec("BEGIN IMMEDIATE", what); !begun) return std::unexpected(begun.error());
    return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept : connection_(other.connection_) {
    other.connection_ = nullptr;
}

Transaction::~Transaction() {
    // A failed rollback leaves nothing to do: SQLite ends the transaction when the connection closes.
    if (connection_ != nullptr) sqlite3_exec(connection_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

std::expected<void, std::string> Transaction::commit(std::string_view what) {
    if (connection_ == nullptr) return std::unexpected(fmt::format("{}: transaction already ended", what));
    if (auto committed = connection_->exec("COMMIT", what); !committed) return committed;
    connection_ = nullptr;
    return {};
}

}  // namespace db
