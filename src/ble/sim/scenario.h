#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ble/sim/monitor_config.h"

namespace ble::sim {

class World;

/// The monitors of a scenario document (format in docs/simulator.md). Errors name the field.
std::expected<std::vector<MonitorConfig>, std::string> parse_scenario(std::string_view text);
std::expected<std::vector<MonitorConfig>, std::string> load_scenario_file(const std::filesystem::path& path);

/// Applies the members present in one monitor object to `config`; on error `config`
/// is unchanged. `where` prefixes the field names in error texts.
std::expected<void, std::string> apply_monitor_json(const nlohmann::json& object, MonitorConfig& config,
                                                    std::string_view where);

/// One monitor in the scenario format, with its current key, clock and counters.
nlohmann::ordered_json monitor_to_json(const MonitorConfig& config);
/// Every monitor of the world, as a scenario document.
nlohmann::ordered_json world_to_json(const World& world);
/// Merges one monitor object into the monitor with its `ble_id`, or adds it.
std::expected<void, std::string> merge_into_world(World& world, const nlohmann::json& object);

}  // namespace ble::sim
