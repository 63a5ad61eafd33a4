#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.h"

namespace db {

/// The value stored under `key`, or nothing when there is no such row.
std::expected<std::optional<std::string>, std::string> read_app_meta(Connection& connection, std::string_view key);
/// Inserts `key` or replaces its value.
std::expected<void, std::string> write_app_meta(Connection& connection, std::string_view key, std::string_view value);

}  // namespace db
