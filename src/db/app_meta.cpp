#include "db/app_meta.h"

#include <fmt/format.h>

#include "db/statement.h"

namespace db {

std::expected<std::optional<std::string>, std::string> read_app_meta(Connection& connection, std::string_view key) {
    const std::string failure = fmt::format("Failed to read app metadata '{}'", key);
    auto statement = Statement::prepare(connection, "SELECT value FROM app_meta WHERE key = ?1", failure);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind(failure, key); !bound) return std::unexpected(bound.error());
    auto row = statement->step(failure);
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<std::string>{};
    return statement->text(0);
}

std::expected<void, std::string> write_app_meta(Connection& connection, std::string_view key, std::string_view value) {
    const std::string failure = fmt::format("Failed to write app metadata '{}'", key);
    auto statement = Statement::prepare(
        connection,
        "INSERT INTO app_meta (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        failure);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind(failure, key, value); !bound) return bound;
    return statement->run(failure);
}

}  // namespace db
