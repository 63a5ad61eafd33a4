#include "ble/bluez/bluez_central.h"

#include <set>

#include "ble/bluez/bluez_adapter.h"
#include "ble/bluez/bluez_bus.h"
#include "ble/bluez/bluez_stack_report.h"
#include "ble/stack_report.h"

namespace ble::bluez {
namespace {

using Adapters = std::vector<std::shared_ptr<Adapter>>;

// A report is asked for while the user waits; a BlueZ that does not answer soon is reported so.
constexpr std::chrono::milliseconds kReportTimeout{3000};

// No system bus, or no bluetoothd on it: the machine has no adapter to offer, which is what
// the user needs to hear rather than the bus library's words.
bool bluez_absent(const sdbus::Error& error) {
    static const std::set<std::string> absent{
        "org.freedesktop.DBus.Error.FileNotFound",    // no bus socket
        "System.Error.ECONNREFUSED",                  // a socket nobody listens on
        "org.freedesktop.DBus.Error.ServiceUnknown",  // bluetoothd not running
        "org.freedesktop.DBus.Error.NameHasNoOwner",
    };
    return absent.contains(error.getName());
}

class BluezCentral final : public Central {
public:
    explicit BluezCentral(Timings timings) : timings_(timings) {}

    // A connection of its own per call: BlueZ keeps one discovery session per bus client,
    // so adapters from separate calls scan independently, and a dropped bus is reopened.
    Result<Adapters> adapters() override {
        try {
            auto bus = std::make_shared<Bus>(sdbus::createSystemBusConnection());
            Adapters found;
            for (const auto& [path, interfaces] : bus->managed_objects())
                if (interfaces.contains(kAdapterInterface))
                    found.push_back(std::make_shared<BluezAdapter>(bus, path, timings_));
            return found;
        } catch (const sdbus::Error& error) {
            if (bluez_absent(error)) return Adapters{};
            return std::unexpected(failure_from(error));
        }
    }

    StackReport stack_report() override { return report_stack(kReportTimeout); }

private:
    Timings timings_;
};

}  // namespace

std::unique_ptr<Central> make_central(Timings timings) { return std::make_unique<BluezCentral>(timings); }

}  // namespace ble::bluez
