#include "ble/bluez/bluez_power.h"

#include <fmt/format.h>

namespace ble::bluez {

Result<void> require_powered(Bus& bus, const std::string& adapter_path) {
    auto adapter = guarded([&] {
        Properties properties;
        bus.proxy(adapter_path)
            ->callMethod("GetAll")
            .onInterface(kPropertiesInterface)
            .withArguments(std::string(kAdapterInterface))
            .storeResultsTo(properties);
        return properties;
    });
    // Unknown is not off: the call that follows reports its own failure.
    if (!adapter || property<bool>(*adapter, "Powered") != false) return {};
    const auto name = adapter_path.substr(adapter_path.rfind('/') + 1);
    // BlueZ names a radio switched off by rfkill "off-blocked"; turning it on in BlueZ alone fails.
    if (property<std::string>(*adapter, "PowerState") == "off-blocked")
        return std::unexpected(Failure{fmt::format(
            "Bluetooth adapter {} is blocked by rfkill, so it is off. Unblock it (rfkill unblock bluetooth) and "
            "turn Bluetooth on",
            name)});
    return std::unexpected(Failure{fmt::format("Bluetooth adapter {} is powered off. Turn Bluetooth on", name)});
}

}  // namespace ble::bluez
