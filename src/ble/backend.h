#pragma once

#include <memory>

#include "ble/central.h"

namespace ble {

/// The central the environment asks for: `MORAVELLE_BLE_BACKEND=sim` gives the virtual
/// monitors of the scenario named by `MORAVELLE_SIM_SCENARIO` (none when unset); anything
/// else gives BlueZ. A backend that cannot start still yields a central, one whose
/// `adapters()` fails with the reason, so the application runs and shows that text.
std::shared_ptr<Central> central_from_environment();

}  // namespace ble
