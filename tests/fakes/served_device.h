#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "ble/central.h"

namespace ble::bluez::testing {

/// The org.bluez face of one peripheral of a served central (a virtual monitor): Device1,
/// and from the first connection on its GATT objects. Calls go to the peripheral, and its
/// notifications come back as changes of the characteristics' Value, as BlueZ sends them.
class ServedDevice {
public:
    /// Asks the default agent whether BlueZ may bond with the device at this path.
    using AskAgent = std::function<bool(const std::string& device_path)>;

    /// Registers and announces the device under `adapter_path`.
    ServedDevice(sdbus::IConnection& connection, const std::string& adapter_path,
                 std::shared_ptr<Peripheral> peripheral, AskAgent ask_agent);
    ServedDevice(const ServedDevice&) = delete;
    ServedDevice& operator=(const ServedDevice&) = delete;
    ~ServedDevice();

    const std::string& path() const { return path_; }
    /// The adapter heard its advertisement again.
    void heard();

private:
    struct GattCharacteristic {
        std::string path;
        Characteristic characteristic;
        std::unique_ptr<sdbus::IObject> object;
    };

    void register_device();
    void connect();
    void disconnect(sdbus::Result<>&& reply);
    void pair();
    bool is_paired() const;
    /// Bonds for a request the monitor refused on a link without one; throws when it cannot.
    void bond_for_security();
    /// The bond is made: BlueZ and the monitor both keep it.
    void bonded();
    void build_gatt();
    void write(const GattCharacteristic& target, const std::vector<std::uint8_t>& value,
               const std::map<std::string, sdbus::Variant>& options);
    std::vector<std::uint8_t> read(const GattCharacteristic& target);
    void start_notify(const GattCharacteristic& target);
    void pump(Stream<Notification> notifications);
    void link_down();
    void emit(sdbus::IObject& object, const char* interface, const std::vector<std::string>& names);

    sdbus::IConnection& connection_;
    std::shared_ptr<Peripheral> peripheral_;
    AskAgent ask_agent_;
    std::string adapter_path_;
    std::string path_;
    std::unique_ptr<sdbus::IObject> device_;
    std::vector<std::unique_ptr<sdbus::IObject>> services_;
    std::vector<std::unique_ptr<GattCharacteristic>> characteristics_;

    mutable std::mutex mutex_;
    std::optional<PeripheralProperties> advertised_;
    bool connected_ = false;
    bool services_resolved_ = false;
    bool paired_ = false;
    std::map<std::string, std::vector<std::uint8_t>> values_;  // by characteristic path
    std::map<std::string, bool> notifying_;

    std::atomic<bool> closing_ = false;  // set by the destructor: nothing more goes out on the bus
    std::thread pump_;
};

}  // namespace ble::bluez::testing
