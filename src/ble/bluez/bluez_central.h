#pragma once

// The Bluetooth LE central over BlueZ's D-Bus API on the system bus.

#include <chrono>
#include <memory>

#include "ble/central.h"

namespace ble::bluez {

struct Timings {
    /// How long `discover_services` waits for BlueZ to resolve a connected device's services.
    std::chrono::milliseconds services_resolved_timeout{30000};
};

/// Never fails: the system bus is opened by each `adapters()` call, which reports its error.
std::unique_ptr<Central> make_central(Timings timings = {});

}  // namespace ble::bluez
