/*
 * Presents one BlueZ device to callers as a Peripheral: requests go out as method calls over a
 * shared bus, and value changes come back as notification streams. discover_services has to
 * succeed before subscribe, read and write can find their target. Discovery results and
 * subscriptions share one mutex, while the bus listener has another.
 */
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ble/bluez/bluez_bus.h"
#include "ble/bluez/bluez_central.h"
#include "ble/bluez/fanout.h"
#include "ble/central.h"

namespace ble::bluez {

/// One org.bluez.Device1 object.
class BluezPeripheral final : public Peripheral {
public:
    BluezPeripheral(std::shared_ptr<Bus> bus, std::string path, std::string address, Timings timings);
    ~BluezPeripheral() override;

    std::string id() const override;
    Result<std::optional<PeripheralProperties>> properties() override;

    Result<void> connect(Clock::time_point deadline) override;
    Result<void> disconnect(Clock::time_point deadline) override;
    Result<bool> is_connected(Clock::time_point deadline) override;

    Result<void> discover_services() override;
    std::vector<Service> services() override;
    std::vector<Characteristic> characteristics() override;

    Result<void> subscribe(const Characteristic& characteristic) override;
    Result<Stream<Notification>> notifications() override;
    Result<void> write(const Characteristic& characteristic, const Bytes& value, WriteType type) override;
    Result<Bytes> read(const Characteristic& characteristic) override;
    /// Pairs through Device1.Pair while a bonding agent for this device is registered.
    Result<void> bond(Clock::time_point deadline) override;

private:
    // Keeps the object path that D-Bus calls need beside the characteristic shown to callers,
    // which carries no path.
    struct GattCharacteristic {
        std::string path;
        Characteristic characteristic;
    };

    Properties device_properties();
    Result<void> call_before(Clock::time_point deadline, const char* method);
    Result<void> wait_for_resolved_services();
    std::optional<std::string> path_of(const Characteristic& characteristic);
    void on_signal(const ObjectSignal& signal);

    // Declared before listener_ and so destroyed after it, because a listener must not outlive its
    // bus.
    std::shared_ptr<Bus> bus_;
    std::string path_;
    std::string address_;
    Timings timings_;

    std::mutex mutex_;  // guards what discovery and subscriptions found
    std::vector<Service> services_;
    std::vector<GattCharacteristic> characteristics_;  // ordered by UUID
    std::map<std::string, std::string> subscribed_;    // characteristic path -> UUID

    Fanout<Notification> notifications_;
    std::mutex listener_mutex_;  // never taken on the bus thread
    // Empty until the first notifications() call, then kept until destruction; until it exists,
    // signals do not reach on_signal.
    std::optional<Bus::Listener> listener_;
};

}  // namespace ble::bluez
