#include "diagnose/summary.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "db/statement.h"
#include "diagnose/sync_history.h"
#include "diagnose/system_facts.h"
#include "monitor_store/paired_registry.h"

namespace diagnose {
namespace {

using nlohmann::ordered_json;

/// A part of the summary, or the text of why it could not be read, in its place.
ordered_json or_error(std::expected<ordered_json, std::string> part) {
    return part ? std::move(*part) : ordered_json(fmt::format("unavailable: {}", part.error()));
}

ordered_json bluetooth(const ble::StackReport& stack) {
    ordered_json adapters = "unavailable";
    if (stack.adapters) {
        adapters = ordered_json::array();
        for (const ble::AdapterReport& adapter : *stack.adapters) {
            ordered_json properties = adapter.properties;
            // BlueZ names the adapter after the computer, and computers are often named after people.
            for (const char* name : {"Name", "Alias"})
                if (properties.contains(name)) properties[name] = "withheld (the computer's name)";
            adapters.push_back({{"path", adapter.path}, {"properties", std::move(properties)}});
        }
    }
    ordered_json section = {
        {"backend", stack.backend},
        {"bluez_version", stack.backend == "bluez" && stack.version ? *stack.version : "unavailable"},
        {"adapters", std::move(adapters)},
    };
    if (!stack.unavailable_reason.empty()) section["unavailable_reason"] = stack.unavailable_reason;
    return section;
}

std::expected<ordered_json, std::string> counts(db::Connection& store) {
    ordered_json counted;
    // Counts only: a medication's name or dose says as much about a person as a reading.
    for (const char* table : {"people", "readings", "medications"}) {
        // A store written by an earlier version, which this one has not opened for writing yet,
        // lacks the newer tables: it holds none of their rows.
        auto present = db::query_value<std::int64_t>(
            store, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1", "Failed to count rows",
            table);
        if (!present) return std::unexpected(present.error());
        if (present->value_or(0) == 0) {
            counted[table] = 0;
            continue;
        }
        // Table names are ours, never input.
        auto count =
            db::query_value<std::int64_t>(store, fmt::format("SELECT COUNT(*) FROM {}", table), "Failed to count rows");
        if (!count) return std::unexpected(count.error());
        counted[table] = count->value_or(0);
    }
    return counted;
}

/// The paired monitors as the devices screen lists them, the bound person as an alias.
std::expected<ordered_json, std::string> paired_monitors(const Redaction& redaction) {
    auto devices = monitor_store::list_paired_devices();
    if (!devices) return std::unexpected(devices.error());
    ordered_json list = ordered_json::array();
    for (const monitor_store::PairedDevice& device : *devices) {
        ordered_json listed = monitor_store::to_json(device);
        listed["bound_person_name"] =
            device.bound_person_id ? ordered_json(redaction.alias(*device.bound_person_id)) : ordered_json(nullptr);
        list.push_back(std::move(listed));
    }
    return list;
}

}  // namespace

ordered_json build_summary(const Application& application, const ble::StackReport& stack,
                           std::expected<db::Connection, std::string>& store, const Redaction& redaction) {
    ordered_json summary;
    summary["generated_at"] = fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(std::time(nullptr)));
    summary["application"] = {
        {"name", application.name}, {"version", application.version}, {"build", application.build}};
    summary["system"] = system_facts();
    summary["bluetooth"] = bluetooth(stack);
    if (!store) {
        summary["store"] = store.error();
        summary["paired_monitors"] = ordered_json::array();
        summary["sync_runs"] = ordered_json::array();
        return summary;
    }
    summary["store"] = or_error(counts(*store));
    summary["paired_monitors"] = or_error(paired_monitors(redaction));
    summary["sync_runs"] = or_error(sync_history(*store, redaction, kSyncRunsShown));
    return summary;
}

}  // namespace diagnose
