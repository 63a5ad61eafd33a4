#pragma once

// A stored measurement of a virtual standard monitor, as the scenario writes it (MEASUREMENT in
// docs/simulator.md) and as the monitor indicates it (a Blood Pressure Measurement value).

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ble/central.h"

namespace ble::sim {

/// The measurement value a MEASUREMENT object describes; errors name the field.
std::expected<Bytes, std::string> encode_measurement(const nlohmann::json& object, std::string_view field);

/// The MEASUREMENT object of a value, when encoding that object gives the value back exactly;
/// otherwise {"value": hex}.
nlohmann::ordered_json measurement_json(const Bytes& value);

}  // namespace ble::sim
