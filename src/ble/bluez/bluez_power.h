#pragma once

#include <string>

#include "ble/bluez/bluez_bus.h"

namespace ble::bluez {

/// Fails, in words that say Bluetooth is off, when the adapter is known to be off (rfkill
/// included), so that a user learns why a scan or connection cannot start.
Result<void> require_powered(Bus& bus, const std::string& adapter_path);

}  // namespace ble::bluez
