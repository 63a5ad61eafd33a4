#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "ble/central.h"
#include "ble/stack_report.h"

namespace ble::bluez {

/// BlueZ's release as its adapters announce it in their Modalias ("usb:v1D6Bp0246d0542" is
/// 5.66); none when the adapter carries another device id.
std::optional<std::string> bluez_version_from_modalias(std::string_view modalias);

/// Every adapter with its org.bluez.Adapter1 properties, as one call to BlueZ answers them, and
/// BlueZ's release; "unavailable" with the reason when there is no system bus or no BlueZ.
StackReport report_stack(std::chrono::milliseconds timeout);

}  // namespace ble::bluez
