#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "db/connection.h"

struct sqlite3_stmt;

namespace db {

/// A prepared statement with positional parameters (?1, ?2, ...). Every failure comes back as
/// "{what}: {sqlite message}", `what` being the caller's words given once at `prepare`.
/// Most callers want the helpers below the class: `execute`, `query_row`, `query_value`.
class Statement {
public:
    static std::expected<Statement, std::string> prepare(Connection& connection, std::string_view sql,
                                                         std::string_view what);

    /// Binds `values` to ?1, ?2, ... in order; std::nullopt binds NULL. Texts are copied.
    template <typename... T>
    std::expected<void, std::string> bind(const T&... values) {
        int index = 0;
        std::expected<void, std::string> result;
        ((result = result ? bind_one(++index, values) : result), ...);
        return result;
    }

    /// Advances to the next row: true when a row is ready, false when the statement is done.
    std::expected<bool, std::string> step() { return step(what_); }
    /// As `step`, for a query that words a failure on a later row differently.
    std::expected<bool, std::string> step(std::string_view what);
    /// Runs a statement that returns no rows to completion.
    std::expected<void, std::string> run();
    /// Makes the statement ready to be bound and run again, for a loop over many rows.
    std::expected<void, std::string> reset();

    bool is_null(int column) const;
    std::int64_t integer(int column) const;
    double number(int column) const;
    std::string text(int column) const;  // "" for NULL
    std::optional<std::int64_t> optional_integer(int column) const;
    std::optional<double> optional_number(int column) const;
    std::optional<std::string> optional_text(int column) const;

    /// The column read as `T`: std::int64_t, double or std::string.
    template <typename T>
    T column(int index) const {
        if constexpr (std::is_same_v<T, std::int64_t>)
            return integer(index);
        else if constexpr (std::is_same_v<T, double>)
            return number(index);
        else {
            static_assert(std::is_same_v<T, std::string>, "a column reads as std::int64_t, double or std::string");
            return text(index);
        }
    }

private:
    Statement(sqlite3_stmt* statement, std::string_view what);
    std::string error_message() const;

    std::expected<void, std::string> bind_one(int index, std::int64_t value);
    std::expected<void, std::string> bind_one(int index, int value);
    std::expected<void, std::string> bind_one(int index, double value);
    std::expected<void, std::string> bind_one(int index, std::string_view value);
    std::expected<void, std::string> bind_one(int index, const std::string& value);
    std::expected<void, std::string> bind_one(int index, const char* value);
    std::expected<void, std::string> bind_one(int index, std::nullopt_t);
    template <typename T>
    std::expected<void, std::string> bind_one(int index, const std::optional<T>& value) {
        return value ? bind_one(index, *value) : bind_one(index, std::nullopt);
    }
    std::expected<void, std::string> check(int code) const;

    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const noexcept;
    };
    std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
    std::string what_;
};

/// Prepares `sql` and binds `values`, ready to step.
template <typename... T>
std::expected<Statement, std::string> query(Connection& connection, std::string_view sql, std::string_view what,
                                            const T&... values) {
    auto statement = Statement::prepare(connection, sql, what);
    if (!statement) return statement;
    if (auto bound = statement->bind(values...); !bound) return std::unexpected(bound.error());
    return statement;
}

/// Runs one statement that returns no rows.
template <typename... T>
std::expected<void, std::string> execute(Connection& connection, std::string_view sql, std::string_view what,
                                         const T&... values) {
    auto statement = query(connection, sql, what, values...);
    if (!statement) return std::unexpected(statement.error());
    return statement->run();
}

/// The statement standing on its first row, to read columns from; no value when there is no row.
template <typename... T>
std::expected<std::optional<Statement>, std::string> query_row(Connection& connection, std::string_view sql,
                                                               std::string_view what, const T&... values) {
    auto statement = query(connection, sql, what, values...);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<Statement>{};
    return std::optional<Statement>(std::move(*statement));
}

/// The first column of the first row as `V`; no value when there is no row.
template <typename V, typename... T>
std::expected<std::optional<V>, std::string> query_value(Connection& connection, std::string_view sql,
                                                         std::string_view what, const T&... values) {
    auto row = query_row(connection, sql, what, values...);
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<V>{};
    return std::optional<V>((*row)->template column<V>(0));
}

}  // namespace db
