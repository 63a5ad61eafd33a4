#include "ble/bluez/bluez_central.h"

#include "ble/bluez/bluez_adapter.h"
#include "ble/bluez/bluez_bus.h"

namespace ble::bluez {
namespace {

class BluezCentral final : public Central {
public:
    explicit BluezCentral(Timings timings) : timings_(timings) {}

    // A connection of its own per call: BlueZ keeps one discovery session per bus client,
    // so adapters from separate calls scan independently, and a dropped bus is reopened.
    Result<std::vector<std::shared_ptr<Adapter>>> adapters() override {
        auto bus = Bus::open();
        if (!bus) return std::unexpected(bus.error());
        auto objects = guarded([&] { return (*bus)->managed_objects(); });
        if (!objects) return std::unexpected(objects.error());
        std::vector<std::shared_ptr<Adapter>> found;
        for (const auto& [path, interfaces] : *objects)
            if (interfaces.contains(kAdapterInterface))
                found.push_back(std::make_shared<BluezAdapter>(*bus, path, timings_));
        return found;
    }

private:
    Timings timings_;
};

}  // namespace

std::unique_ptr<Central> make_central(Timings timings) { return std::make_unique<BluezCentral>(timings); }

}  // namespace ble::bluez
