#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "ble/central.h"
#include "ble/stack_report.h"
#include "db/connection.h"
#include "diagnose/redaction.h"

namespace diagnose {

/// Which program made the archive.
struct Application {
    std::string name;
    std::string version;
    nlohmann::ordered_json build;  // build type, compiler, source revision
};

/// How many synchronisation runs the summary shows.
inline constexpr int kSyncRunsShown = 20;

/// What summary.json holds: the application, the system, the Bluetooth stack, the store's
/// paired monitors and latest synchronisation runs (none, with the reason, when the store cannot
/// be opened). People appear only as their aliases, and no reading, note or key is read; the
/// caller applies the redaction to the whole before it leaves the process.
nlohmann::ordered_json build_summary(const Application& application, const ble::StackReport& stack,
                                     std::expected<db::Connection, std::string>& store, const Redaction& redaction);

}  // namespace diagnose
