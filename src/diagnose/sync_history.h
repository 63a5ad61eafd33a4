#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "db/connection.h"
#include "diagnose/redaction.h"

namespace diagnose {

/// The newest `count` synchronisation runs, newest first, each with its monitors' rows (step,
/// code, message, times) and the person each monitor reads for as an alias.
std::expected<nlohmann::ordered_json, std::string> sync_history(db::Connection& connection, const Redaction& redaction,
                                                                int count);

}  // namespace diagnose
