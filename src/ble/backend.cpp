#include "ble/backend.h"

#include <cstdlib>
#include <string_view>

#include "ble/sim/scenario.h"
#include "ble/sim/world.h"
#include "ble/unavailable_central.h"
#include "util/logging.h"

#if MORAVELLE_HAVE_BLUEZ
#include "ble/bluez/bluez_central.h"
#endif

namespace ble {
namespace {

std::shared_ptr<Central> sim_central() {
    const char* path = std::getenv("MORAVELLE_SIM_SCENARIO");
    if (path == nullptr || *path == '\0') return sim::World::create();
    auto monitors = sim::load_scenario_file(path);
    if (!monitors) {
        util::logger(util::kLibTarget)->error("{}", monitors.error());
        return std::make_shared<UnavailableCentral>("sim", monitors.error());
    }
    return sim::World::create(std::move(*monitors));
}

}  // namespace

std::shared_ptr<Central> central_from_environment() {
    const char* backend = std::getenv("MORAVELLE_BLE_BACKEND");
    if (backend != nullptr && std::string_view(backend) == "sim") return sim_central();
#if MORAVELLE_HAVE_BLUEZ
    return bluez::make_central();
#else
    return std::make_shared<UnavailableCentral>("bluez", "BlueZ backend not available in this build");
#endif
}

}  // namespace ble
