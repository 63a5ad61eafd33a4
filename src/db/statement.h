#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.h"

struct sqlite3_stmt;

namespace db {

/// A prepared statement with positional parameters (?1, ?2, ...). Every failure comes back as
/// "{what}: {sqlite message}", `what` naming what failed in the caller's words.
class Statement {
public:
    static std::expected<Statement, std::string> prepare(Connection& connection, std::string_view sql,
                                                         std::string_view what);

    /// Binds `values` to ?1, ?2, ... in order; std::nullopt binds NULL. Texts are copied.
    template <typename... T>
    std::expected<void, std::string> bind(std::string_view what, const T&... values) {
        int index = 0;
        std::expected<void, std::string> result;
        ((result = result ? bind_one(++index, values, what) : result), ...);
        return result;
    }

    /// Advances to the next row: true when a row is ready, false when the statement is done.
    std::expected<bool, std::string> step(std::string_view what);
    /// Runs a statement that returns no rows to completion.
    std::expected<void, std::string> run(std::string_view what);

    bool is_null(int column) const;
    std::int64_t integer(int column) const;
    double number(int column) const;
    std::string text(int column) const;  // "" for NULL
    std::optional<std::int64_t> optional_integer(int column) const;
    std::optional<double> optional_number(int column) const;
    std::optional<std::string> optional_text(int column) const;

private:
    explicit Statement(sqlite3_stmt* statement) noexcept;
    std::string error_message() const;

    std::expected<void, std::string> bind_one(int index, std::int64_t value, std::string_view what);
    std::expected<void, std::string> bind_one(int index, int value, std::string_view what);
    std::expected<void, std::string> bind_one(int index, double value, std::string_view what);
    std::expected<void, std::string> bind_one(int index, std::string_view value, std::string_view what);
    std::expected<void, std::string> bind_one(int index, const std::string& value, std::string_view what);
    std::expected<void, std::string> bind_one(int index, const char* value, std::string_view what);
    std::expected<void, std::string> bind_one(int index, std::nullopt_t, std::string_view what);
    template <typename T>
    std::expected<void, std::string> bind_one(int index, const std::optional<T>& value, std::string_view what) {
        return value ? bind_one(index, *value, what) : bind_one(index, std::nullopt, what);
    }
    std::expected<void, std::string> check(int code, std::string_view what) const;

    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const noexcept;
    };
    std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

/// Prepares, binds and runs one statement that returns no rows; every failure reads
/// "{what}: {sqlite message}".
template <typename... T>
std::expected<void, std::string> execute(Connection& connection, std::string_view sql, std::string_view what,
                                         const T&... values) {
    auto statement = Statement::prepare(connection, sql, what);
    if (!statement) return std::unexpected(statement.error());
    if constexpr (sizeof...(T) > 0)
        if (auto bound = statement->bind(what, values...); !bound) return std::unexpected(bound.error());
    return statement->run(what);
}

}  // namespace db
