#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

namespace ble::bluez::testing {

inline constexpr const char* kHci0 = "/org/bluez/hci0";
inline constexpr const char* kHci1 = "/org/bluez/hci1";

struct FakeDevice {
    std::string address;
    std::optional<std::string> name;
    std::optional<std::int16_t> rssi;
    std::string adapter = kHci0;
};

struct FakeCharacteristic {
    std::string uuid;
    std::vector<std::string> flags;
};

struct FakeService {
    std::string uuid;
    bool primary = true;
    std::vector<FakeCharacteristic> characteristics;
};

/// A small BlueZ on the system bus (DBUS_SYSTEM_BUS_ADDRESS): the object manager at "/",
/// adapters hci0 and hci1, and the devices and GATT objects a test adds. Calls are recorded.
class FakeBluez {
public:
    FakeBluez();
    FakeBluez(const FakeBluez&) = delete;
    FakeBluez& operator=(const FakeBluez&) = delete;
    ~FakeBluez();

    // Adapter hci0.
    void set_powered(bool powered);
    void remove_adapter();
    void fail_discovery();
    /// "SetDiscoveryFilter Transport=le UUIDs=a,b", "StartDiscovery", "StopDiscovery".
    std::vector<std::string> adapter_calls();

    /// Registers the device and announces it; returns its object path.
    std::string add_device(const FakeDevice& device);
    void set_rssi(const std::string& device_path, std::int16_t rssi);
    void set_manufacturer_data(const std::string& device_path, std::vector<std::uint8_t> data);
    void set_connected(const std::string& device_path, bool connected);
    void resolve_services(const std::string& device_path);
    /// How often a client has read a device's ServicesResolved.
    int services_resolved_reads();
    /// Connect calls stay unanswered, like a device that does not accept the connection.
    void ignore_connects();
    /// A successful Connect resolves the services at once.
    void resolve_on_connect();

    /// Registers the service with its characteristics; returns their paths in the given order.
    std::vector<std::string> add_service(const std::string& device_path, const FakeService& service);
    /// A WriteValue is answered by a Value change of this characteristic: 0x80 then the bytes.
    void answer_writes_on(const std::string& characteristic_path);
    void set_value(const std::string& characteristic_path, std::vector<std::uint8_t> value);
    std::vector<std::string> notifying();
    /// The "type" option of every WriteValue.
    std::vector<std::string> write_types();

private:
    struct DeviceState {
        FakeDevice device;
        bool connected = false;
        bool services_resolved = false;
        std::map<std::uint16_t, sdbus::Variant> manufacturer_data;
    };

    void add_adapter(const std::string& path);
    void record(std::string call);
    DeviceState& device(const std::string& path);

    std::unique_ptr<sdbus::IConnection> connection_;
    std::thread loop_;
    std::map<std::string, std::unique_ptr<sdbus::IObject>> objects_;

    std::mutex mutex_;
    bool powered_ = true;
    bool fail_discovery_ = false;
    bool answer_connects_ = true;
    bool resolve_on_connect_ = false;
    int services_resolved_reads_ = 0;
    std::vector<std::string> adapter_calls_;
    std::map<std::string, DeviceState> devices_;
    std::map<std::string, std::vector<std::uint8_t>> values_;
    std::vector<std::string> notifying_;
    std::vector<std::string> write_types_;
    std::string answer_path_;
    std::vector<sdbus::Result<>> unanswered_;
};

}  // namespace ble::bluez::testing
