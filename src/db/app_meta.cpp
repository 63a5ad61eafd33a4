/*
 * Reads and writes single text values in app_meta by key, with keys and values bound as parameters
 * so that they are never parsed as SQL.
 */
#include "db/app_meta.h"

#include <fmt/format.h>

#include "db/statement.h"

namespace db {

std::expected<std::optional<std::string>, std::string> read_app_meta(Connection& connection, std::string_view key) {
    return query_value<std::string>(connection, "SELECT value FROM app_meta WHERE key = ?1",
                                    fmt::format("Failed to read app metadata '{}'", key), key);
}

// The upsert needs a unique constraint on key; without one SQLite rejects the ON CONFLICT clause.
std::expected<void, std::string> write_app_meta(Connection& connection, std::string_view key, std::string_view value) {
    return execute(connection,
                   "INSERT INTO app_meta (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
                   "excluded.value",
                   fmt::format("Failed to write app metadata '{}'", key), key, value);
}

}  // namespace db
