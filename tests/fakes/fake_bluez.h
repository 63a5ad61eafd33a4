#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "ble/central.h"
#include "served_device.h"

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
/// adapters hci0 and hci1, the agent manager, and the devices and GATT objects a test adds.
/// It can also serve virtual monitors (`serve`), which makes it a BlueZ-shaped monitor that
/// any BlueZ client can talk to. Calls are recorded.
class FakeBluez {
public:
    struct Agent {
        std::string owner;  // unique bus name of the client that registered it
        std::string path;
    };

    FakeBluez();
    FakeBluez(const FakeBluez&) = delete;
    FakeBluez& operator=(const FakeBluez&) = delete;
    ~FakeBluez();

    // Adapter hci0.
    void set_powered(bool powered);
    /// rfkill switches the radio off: Powered false, PowerState "off-blocked".
    void block_by_rfkill();
    void remove_adapter();
    void fail_discovery();
    /// "SetDiscoveryFilter Transport=le UUIDs=a,b", "StartDiscovery", "StopDiscovery".
    std::vector<std::string> adapter_calls();

    /// Registers the device and announces it; returns its object path.
    std::string add_device(const FakeDevice& device);
    void set_rssi(const std::string& device_path, std::int16_t rssi);
    void set_manufacturer_data(const std::string& device_path, const std::vector<std::uint8_t>& data);
    void set_connected(const std::string& device_path, bool connected);
    void resolve_services(const std::string& device_path);
    /// How often a client has read a device's ServicesResolved.
    int services_resolved_reads();
    /// Connect calls stay unanswered, like a device that does not accept the connection.
    void ignore_connects();
    /// A successful Connect resolves the services at once.
    void resolve_on_connect();

    /// Serves the peripherals of the central's first adapter as hci0's devices: each appears
    /// once hci0's discovery hears it, and every call on it goes to the peripheral.
    void serve(const std::shared_ptr<Central>& central);

    /// "RegisterAgent NoInputNoOutput", "RequestDefaultAgent", "UnregisterAgent", and every
    /// question put to the default agent as "RequestAuthorization {device path}: {answer}".
    std::vector<std::string> agent_calls();
    /// Asks the default agent, as BlueZ does before a bond the device wants; true when it agrees.
    bool ask_agent(const std::string& device_path);
    std::optional<Agent> default_agent();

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
    void add_agent_manager();
    void record(std::string call);
    void record_agent(std::string call);
    std::string caller(sdbus::IObject& object);
    DeviceState& device(const std::string& path);
    void hear(Stream<AdapterEvent> events);

    std::unique_ptr<sdbus::IConnection> connection_;
    std::thread loop_;
    std::map<std::string, std::unique_ptr<sdbus::IObject>> objects_;

    std::mutex mutex_;
    bool powered_ = true;
    bool blocked_ = false;
    bool discovering_ = false;
    std::vector<std::string> filter_uuids_;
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
    std::vector<Agent> agents_;
    std::optional<Agent> default_agent_;
    std::vector<std::string> agent_calls_;

    std::shared_ptr<Adapter> served_;
    std::map<std::string, std::unique_ptr<ServedDevice>> served_devices_;  // by peripheral id
    std::atomic<bool> stopping_ = false;
    std::thread hearing_;
};

}  // namespace ble::bluez::testing
