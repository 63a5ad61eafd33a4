#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "ble/central.h"

namespace ble::bluez {

inline constexpr const char* kService = "org.bluez";
inline constexpr const char* kAdapterInterface = "org.bluez.Adapter1";
inline constexpr const char* kDeviceInterface = "org.bluez.Device1";
inline constexpr const char* kGattServiceInterface = "org.bluez.GattService1";
inline constexpr const char* kGattCharacteristicInterface = "org.bluez.GattCharacteristic1";
inline constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
inline constexpr const char* kAgentManagerInterface = "org.bluez.AgentManager1";
inline constexpr const char* kAgentInterface = "org.bluez.Agent1";

using Properties = std::map<std::string, sdbus::Variant>;
using Interfaces = std::map<std::string, Properties>;
using ManagedObjects = std::map<sdbus::ObjectPath, Interfaces>;

/// A BlueZ signal, decoded once on the bus thread and shown to every listener.
struct ObjectSignal {
    enum class Kind {
        added,    // `interfaces`: every added interface with all its properties
        removed,  // `interfaces`: the removed interfaces, without properties
        changed,  // `interfaces`: the one interface, with only its changed properties
        gone,     // BlueZ left the bus or the connection dropped: no object exists any more
    };
    Kind kind;
    std::string path;
    Interfaces interfaces;
};

/// One system-bus connection whose event loop runs on its own thread. BlueZ's signals are
/// matched once per connection and fanned out to in-process listeners.
class Bus {
public:
    using Handler = std::function<void(const ObjectSignal&)>;

    /// Unregisters its handler on destruction, after any call of it in progress has returned.
    /// Must not outlive its bus.
    class Listener {
    public:
        Listener(Bus& bus, std::uint64_t id) : bus_(&bus), id_(id) {}
        Listener(Listener&& other) noexcept : bus_(std::exchange(other.bus_, nullptr)), id_(other.id_) {}
        Listener(const Listener&) = delete;
        Listener& operator=(const Listener&) = delete;
        Listener& operator=(Listener&&) = delete;
        ~Listener();

    private:
        Bus* bus_;
        std::uint64_t id_;
    };

    explicit Bus(std::unique_ptr<sdbus::IConnection> connection);
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
    ~Bus();

    /// Handlers run on the bus thread: they must be quick, make no D-Bus call and not throw.
    /// A listener added after the bus was lost hears `gone` at once.
    [[nodiscard]] Listener listen(Handler handler);

    /// A proxy of a BlueZ object, for method calls only.
    std::unique_ptr<sdbus::IProxy> proxy(const std::string& path);
    /// An object of ours that BlueZ can call back, served by this connection's loop.
    std::unique_ptr<sdbus::IObject> object(const std::string& path);
    /// The unique bus name that owns org.bluez now. Throws sdbus::Error.
    std::string bluez_owner();
    /// Throws sdbus::Error.
    ManagedObjects managed_objects();

private:
    void on_message(sdbus::Message& message);
    void dispatch(const ObjectSignal& signal);
    void unlisten(std::uint64_t id);

    std::unique_ptr<sdbus::IConnection> connection_;
    std::vector<sdbus::Slot> matches_;
    std::thread loop_;

    std::mutex listeners_mutex_;
    std::map<std::uint64_t, Handler> listeners_;
    std::uint64_t next_listener_id_ = 0;
    bool gone_ = false;
};

Failure failure_from(const sdbus::Error& error);

/// Runs D-Bus work and turns a D-Bus error into a Failure carrying its text.
template <class F>
auto guarded(F&& work) -> Result<std::invoke_result_t<F>> {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
            work();
            return {};
        } else {
            return work();
        }
    } catch (const sdbus::Error& error) {
        return std::unexpected(failure_from(error));
    }
}

/// The D-Bus call time-out that ends at `deadline`; none when it has already passed.
std::optional<std::chrono::microseconds> call_timeout(Clock::time_point deadline);
Failure deadline_passed();

/// Whether the object path lies below `parent`.
bool is_under(const std::string& path, const std::string& parent);

/// A property's value, or none when it is absent or of another type.
template <class T>
std::optional<T> property(const Properties& properties, const std::string& name) {
    auto found = properties.find(name);
    if (found == properties.end() || !found->second.containsValueOfType<T>()) return std::nullopt;
    return found->second.get<T>();
}

}  // namespace ble::bluez
