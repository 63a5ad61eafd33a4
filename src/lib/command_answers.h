#pragma once

// The shapes the store's commands answer in.

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/command_table.h"

namespace lib {

/// The value, or null when there is none.
template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

/// An operation that only reports success answers with its fixed sentence as an ActionResult.
inline CommandResult action(std::expected<void, std::string> done, const char* message) {
    if (!done) return std::unexpected(done.error());
    return nlohmann::ordered_json{{"success", true}, {"message", message}};
}

}  // namespace lib
