#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "db/connection.h"

namespace db {

/// A write transaction: begun by `begin`, rolled back when it leaves scope uncommitted.
/// Begins IMMEDIATE so that a competing writer waits out the busy time-out at BEGIN
/// instead of failing part-way through.
class Transaction {
public:
    static std::expected<Transaction, std::string> begin(Connection& connection, std::string_view what);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    std::expected<void, std::string> commit(std::string_view what);

private:
    explicit Transaction(sqlite3* handle) noexcept : handle_(handle) {}
    // The connection's handle, which stays put when its Connection object moves; null once ended.
    sqlite3* handle_;
};

}  // namespace db
