#pragma once

// The "standard" member of a monitor in the scenario format: a monitor of the standard Blood
// Pressure Profile (docs/simulator.md).

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ble/sim/monitor_config.h"

namespace ble::sim {

/// Merges the members present into `profile` (a new one when it has none); null makes the monitor
/// one of the maker's protocol again. On error `profile` is unchanged.
std::expected<void, std::string> apply_standard_json(const nlohmann::json& value,
                                                     std::optional<StandardProfile>& profile, std::string_view field);

nlohmann::ordered_json standard_json(const StandardProfile& profile);

}  // namespace ble::sim
