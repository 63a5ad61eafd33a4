/*
 * Publishes one Peripheral on D-Bus as BlueZ-style objects: a Device1 from construction on, and
 * GATT objects built at the first successful connect. Connects, reads, writes and subscriptions
 * are passed on to the peripheral and their failures thrown back as D-Bus errors, while a pump
 * thread started by connect() turns notifications into Value changes. Handlers and the pump share
 * link, bond and value state under mutex_, which is released before signals go out. When the link
 * ends, link_down() resets that state but leaves the objects registered for the next connect().
 */
#include "served_device.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include <fmt/format.h>

#include "ble/sim/gatt_layout.h"

namespace ble::bluez::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDevice1 = "org.bluez.Device1";
constexpr const char* kGattService1 = "org.bluez.GattService1";
constexpr const char* kGattCharacteristic1 = "org.bluez.GattCharacteristic1";
// How long a connection attempt may take before the fake gives up on the peripheral.
constexpr auto kConnectLimit = 1s;
constexpr std::uint8_t kProgramKeyOpcode = 0x00;

using Options = std::map<std::string, sdbus::Variant>;

sdbus::Error failed(const std::string& message) { return sdbus::Error("org.bluez.Error.Failed", message); }

std::vector<std::string> flag_names(std::uint8_t properties) {
    static const std::pair<std::uint8_t, const char*> names[] = {
        {property::broadcast, "broadcast"},
        {property::read, "read"},
        {property::write_without_response, "write-without-response"},
        {property::write, "write"},
        {property::notify, "notify"},
        {property::indicate, "indicate"},
        {property::authenticated_signed_writes, "authenticated-signed-writes"},
        {property::extended_properties, "extended-properties"},
    };
    std::vector<std::string> flags;
    for (const auto& [bit, name] : names)
        if (properties & bit) flags.emplace_back(name);
    return flags;
}

// Like a real monitor, the key characteristic takes a new key only over an encrypted link.
bool needs_bond(const Characteristic& characteristic, const std::vector<std::uint8_t>& value) {
    // The empty check has to come before value[0]. A write of {0x00, ...} to the unlock
    // characteristic needs a bond, while one starting with 0x01 does not.
    return characteristic.uuid == sim::gatt::kUnlock && !value.empty() && value[0] == kProgramKeyOpcode;
}

}  // namespace

// The parameter is moved from before path_ is built, so the path reads the id through peripheral_,
// which works because that member is declared ahead of path_.
ServedDevice::ServedDevice(sdbus::IConnection& connection, const std::string& adapter_path,
                           std::shared_ptr<Peripheral> peripheral, AskAgent ask_agent)
    : connection_(connection),
      peripheral_(std::move(peripheral)),
      ask_agent_(std::move(ask_agent)),
      adapter_path_(adapter_path),
      path_(adapter_path + "/dev_" + peripheral_->id()) {
    // D-Bus object paths allow only letters, digits, underscores and slashes, so an id such as
    // AA:BB:CC:DD:EE:FF ends the path as dev_AA_BB_CC_DD_EE_FF.
    std::ranges::replace(path_, ':', '_');
    if (auto properties = peripheral_->properties(); properties) advertised_ = *properties;
    register_device();
}

// closing_ is set first so that emit() goes quiet and the pump loop stops at its next check. The
// join must come before the members go, because the pump uses them and destroying a joinable
// std::thread ends the process.
ServedDevice::~ServedDevice() {
    closing_ = true;
    (void)peripheral_->disconnect(Clock::now() + 1s);
    if (pump_.joinable()) pump_.join();
}

// Properties and methods must be in place before finishRegistration(), and InterfacesAdded is sent
// last so that a client reacting to it finds a complete object. Getters of values that change
// later take mutex_.
void ServedDevice::register_device() {
    device_ = sdbus::createObject(connection_, path_);
    auto& device = *device_;
    const std::string address = peripheral_->id();
    // Name and alias are fixed here: later calls to heard() do not change them. Without a name,
    // Alias falls back to the address and Name is not registered at all.
    const std::optional<std::string> name = advertised_ ? advertised_->local_name : std::nullopt;
    device.registerProperty("Address").onInterface(kDevice1).withGetter([address] { return std::string(address); });
    device.registerProperty("AddressType").onInterface(kDevice1).withGetter([] { return std::string("public"); });
    device.registerProperty("Adapter").onInterface(kDevice1).withGetter(
        [this] { return sdbus::ObjectPath(adapter_path_); });
    device.registerProperty("Alias").onInterface(kDevice1).withGetter(
        [name, address] { return name.value_or(address); });
    if (name) device.registerProperty("Name").onInterface(kDevice1).withGetter([name] { return *name; });
    device.registerProperty("RSSI").onInterface(kDevice1).withGetter([this] {
        std::lock_guard lock(mutex_);
        return advertised_ && advertised_->rssi ? *advertised_->rssi : std::int16_t{-127};
    });
    device.registerProperty("Connected").onInterface(kDevice1).withGetter([this] {
        std::lock_guard lock(mutex_);
        return connected_;
    });
    device.registerProperty("ServicesResolved").onInterface(kDevice1).withGetter([this] {
        std::lock_guard lock(mutex_);
        return services_resolved_;
    });
    for (const char* bonded : {"Paired", "Bonded"})
        device.registerProperty(bonded).onInterface(kDevice1).withGetter([this] {
            std::lock_guard lock(mutex_);
            return paired_;
        });
    device.registerProperty("Trusted").onInterface(kDevice1).withGetter([] { return false; });
    device.registerProperty("UUIDs").onInterface(kDevice1).withGetter([this] {
        std::lock_guard lock(mutex_);
        return advertised_ ? advertised_->service_uuids : std::vector<std::string>{};
    });
    device.registerProperty("ManufacturerData").onInterface(kDevice1).withGetter([] {
        return std::map<std::uint16_t, sdbus::Variant>{};
    });
    device.registerProperty("ServiceData").onInterface(kDevice1).withGetter([] { return Options{}; });
    device.registerMethod("Connect").onInterface(kDevice1).implementedAs([this] { connect(); });
    device.registerMethod("Disconnect").onInterface(kDevice1).implementedAs([this](sdbus::Result<>&& result) {
        disconnect(std::move(result));
    });
    device.registerMethod("Pair").onInterface(kDevice1).implementedAs([this] { pair(); });
    device.registerMethod("CancelPairing").onInterface(kDevice1).implementedAs([] {});
    device.finishRegistration();
    device.emitInterfacesAddedSignal({kDevice1});
}

// A failed or empty answer keeps the previous data and sends no signal; otherwise the advertised
// data is replaced whole, though only RSSI is announced.
void ServedDevice::heard() {
    auto properties = peripheral_->properties();
    if (!properties || !*properties) return;
    {
        std::lock_guard lock(mutex_);
        advertised_ = **properties;
    }
    emit(*device_, kDevice1, {"RSSI"});
}

// The order matters: GATT objects exist before ServicesResolved turns true, so a client waiting
// for it can look them up at once. The pump starts last because it walks characteristics_ without
// a lock and its link_down() must find connected_ already set. Connecting again on a live link
// succeeds without doing anything.
void ServedDevice::connect() {
    {
        std::lock_guard lock(mutex_);
        if (connected_) return;
    }
    if (auto connected = peripheral_->connect(Clock::now() + kConnectLimit); !connected)
        throw failed(connected.error().message);
    // Both are needed for a usable link; if either fails, the peripheral is told to disconnect,
    // since connected_ has not been set and no pump would watch the link.
    auto discovered = peripheral_->discover_services();
    auto notifications = peripheral_->notifications();
    if (!discovered || !notifications) {
        (void)peripheral_->disconnect(Clock::now() + 1s);
        throw failed(!discovered ? discovered.error().message : notifications.error().message);
    }
    // Assigning to a std::thread that is still joinable terminates the process, so the old one is
    // joined before pump_ is reused below.
    if (pump_.joinable()) pump_.join();  // the last link's pump, which has already ended
    // Objects from an earlier link are still registered, and handles start from the same number,
    // so building again would register the same paths twice.
    if (services_.empty()) build_gatt();
    {
        std::lock_guard lock(mutex_);
        connected_ = true;
    }
    emit(*device_, kDevice1, {"Connected"});
    {
        std::lock_guard lock(mutex_);
        services_resolved_ = true;
    }
    emit(*device_, kDevice1, {"ServicesResolved"});
    pump_ = std::thread([this, stream = std::move(*notifications)]() mutable { pump(std::move(stream)); });
}

// Taking an sdbus::Result makes the reply explicit, so it can be sent before the link_down() call
// below; a handler returning void would be answered only after it had finished.
void ServedDevice::disconnect(sdbus::Result<>&& reply) {
    (void)peripheral_->disconnect(Clock::now() + 1s);
    // BlueZ answers first and then reports Connected false; clients rely on that order.
    reply.returnResults();
    link_down();
}

// is_paired() locks mutex_ itself, so the scope of the first check must end before it. The agent
// is asked with no lock held, which leaves the property getters free while it decides.
void ServedDevice::pair() {
    {
        std::lock_guard lock(mutex_);
        if (!connected_) throw failed("Not connected");
    }
    if (is_paired()) throw sdbus::Error("org.bluez.Error.AlreadyExists", "Already Exists");
    // The monitor asks for the bond itself, so BlueZ wants the agent's consent.
    if (!ask_agent_(path_)) throw sdbus::Error("org.bluez.Error.AuthenticationRejected", "Authentication Rejected");
    bonded();
}

bool ServedDevice::is_paired() const {
    std::lock_guard lock(mutex_);
    return paired_;
}

void ServedDevice::bond_for_security() {
    // BlueZ raises the link's security for a refused request, bonding first when it must; that
    // bond has to be accepted by the default agent, and without one the request fails.
    if (!is_paired() && !ask_agent_(path_)) throw failed("Operation failed with ATT error: 0x05");
    // A device already paired skips the agent but still comes here, so the peripheral is asked to
    // bond again before start_notify() retries.
    bonded();
}

void ServedDevice::bonded() {
    {
        std::lock_guard lock(mutex_);
        paired_ = true;
    }
    // The monitor keeps the bond as well, so an encrypted link can follow.
    (void)peripheral_->bond(Clock::now() + 1s);
    emit(*device_, kDevice1, {"Paired", "Bonded"});
}

void ServedDevice::build_gatt() {
    // Numbers for the object paths: a service takes one and a characteristic two. A service with
    // two characteristics becomes service000a, char000b and char000d, and the next service is
    // service000f.
    std::uint16_t handle = 0x000a;
    const auto characteristics = peripheral_->characteristics();
    for (const auto& service : peripheral_->services()) {
        const auto service_path = fmt::format("{}/service{:04x}", path_, handle++);
        auto object = sdbus::createObject(connection_, service_path);
        object->registerProperty("UUID").onInterface(kGattService1).withGetter([uuid = service.uuid] { return uuid; });
        object->registerProperty("Primary").onInterface(kGattService1).withGetter([primary = service.primary] {
            return primary;
        });
        object->registerProperty("Device").onInterface(kGattService1).withGetter([this] {
            return sdbus::ObjectPath(path_);
        });
        object->finishRegistration();
        object->emitInterfacesAddedSignal({kGattService1});
        services_.push_back(std::move(object));

        for (const auto& characteristic : characteristics) {
            if (characteristic.service_uuid != service.uuid) continue;
            auto served = std::make_unique<GattCharacteristic>();
            served->path = fmt::format("{}/char{:04x}", service_path, handle);
            handle += 2;  // declaration and value
            served->characteristic = characteristic;
            served->object = sdbus::createObject(connection_, served->path);
            auto& gatt = *served->object;
            // The lambdas below keep this reference after the loop ends. It stays valid because
            // the struct lives on the heap: moving its unique_ptr into characteristics_, or
            // growing that vector, does not move the struct.
            const GattCharacteristic& target = *served;
            gatt.registerProperty("UUID").onInterface(kGattCharacteristic1).withGetter([&target] {
                return target.characteristic.uuid;
            });
            gatt.registerProperty("Service").onInterface(kGattCharacteristic1).withGetter([service_path] {
                return sdbus::ObjectPath(service_path);
            });
            gatt.registerProperty("Flags").onInterface(kGattCharacteristic1).withGetter([&target] {
                return flag_names(target.characteristic.properties);
            });
            gatt.registerProperty("Value").onInterface(kGattCharacteristic1).withGetter([this, &target] {
                std::lock_guard lock(mutex_);
                // For a characteristic not yet read or notified, operator[] inserts an empty
                // value, so this getter can modify the map and needs the lock for that too.
                return values_[target.path];
            });
            gatt.registerProperty("Notifying").onInterface(kGattCharacteristic1).withGetter([this, &target] {
                std::lock_guard lock(mutex_);
                return notifying_[target.path];
            });
            gatt.registerMethod("ReadValue")
                .onInterface(kGattCharacteristic1)
                .implementedAs([this, &target](const Options&) { return read(target); });
            gatt.registerMethod("WriteValue")
                .onInterface(kGattCharacteristic1)
                .implementedAs([this, &target](const std::vector<std::uint8_t>& value, const Options& options) {
                    write(target, value, options);
                });
            gatt.registerMethod("StartNotify").onInterface(kGattCharacteristic1).implementedAs([this, &target] {
                start_notify(target);
            });
            gatt.registerMethod("StopNotify").onInterface(kGattCharacteristic1).implementedAs([] {});
            gatt.finishRegistration();
            gatt.emitInterfacesAddedSignal({kGattCharacteristic1});
            characteristics_.push_back(std::move(served));
        }
    }
}

void ServedDevice::write(const GattCharacteristic& target, const std::vector<std::uint8_t>& value,
                         const Options& options) {
    if (needs_bond(target.characteristic, value) && !is_paired()) bond_for_security();
    auto type = options.find("type");
    // Only the type "command" selects a write without response; a missing option or another
    // string, such as "request", gives a write with response.
    const bool command = type != options.end() && type->second.get<std::string>() == "command";
    if (auto written = peripheral_->write(target.characteristic, value,
                                          command ? WriteType::without_response : WriteType::with_response);
        !written)
        throw failed(written.error().message);
}

std::vector<std::uint8_t> ServedDevice::read(const GattCharacteristic& target) {
    auto value = peripheral_->read(target.characteristic);
    if (!value) throw failed(value.error().message);
    // Locked only after the peripheral has answered, so a slow read does not hold up the getters
    // or the pump. The stored copy updates the Value property without a PropertiesChanged signal.
    std::lock_guard lock(mutex_);
    values_[target.path] = *value;
    return *value;
}

void ServedDevice::start_notify(const GattCharacteristic& target) {
    auto subscribed = peripheral_->subscribe(target.characteristic);
    // The refusal is recognised by its message text, and the subscription is tried once more after
    // bonding. A second failure, or a different first one, is reported as NotSupported.
    if (!subscribed && subscribed.error().message == sim::gatt::kInsufficientAuthentication) {
        bond_for_security();
        subscribed = peripheral_->subscribe(target.characteristic);
    }
    if (!subscribed) throw sdbus::Error("org.bluez.Error.NotSupported", subscribed.error().message);
    {
        std::lock_guard lock(mutex_);
        notifying_[target.path] = true;
    }
    emit(*target.object, kGattCharacteristic1, {"Notifying"});
}

void ServedDevice::pump(Stream<Notification> notifications) {
    while (!closing_) {
        // The short wait lets the loop look at closing_ about every 100 ms on a silent link. A
        // timeout just goes round again, while a closed stream leaves the loop.
        auto next = notifications.next_until(Clock::now() + 100ms);
        if (!next) {
            if (next.error() == WaitEnd::closed) break;
            continue;
        }
        for (const auto& served : characteristics_) {
            // Matching is by UUID alone and the loop does not stop at the first hit, so
            // characteristics sharing a UUID across services all take the value.
            if (served->characteristic.uuid != next->uuid) continue;
            {
                std::lock_guard lock(mutex_);
                values_[served->path] = next->value;
            }
            emit(*served->object, kGattCharacteristic1, {"Value"});
        }
    }
    link_down();
}

// Reached from both disconnect() and the end of the pump: whichever comes first clears the state
// and signals, and the other sees connected_ false and returns. values_ is kept, so Value still
// shows the last known bytes.
void ServedDevice::link_down() {
    {
        std::lock_guard lock(mutex_);
        if (!connected_) return;
        connected_ = false;
        services_resolved_ = false;
        for (auto& [path, notifying] : notifying_) notifying = false;
    }
    // The object stays, as BlueZ keeps a device it has heard or bonded with after the link.
    emit(*device_, kDevice1, {"Connected", "ServicesResolved"});
}

// Callers must not hold mutex_: sd-bus runs the getters of the named properties to fill the
// signal, and they lock it themselves. The catch also matters on the pump thread, where an
// escaping exception would end the process.
void ServedDevice::emit(sdbus::IObject& object, const char* interface, const std::vector<std::string>& names) {
    if (closing_) return;
    try {
        object.emitPropertiesChangedSignal(interface, names);
    } catch (const sdbus::Error&) {  // NOLINT(bugprone-empty-catch)
        // The bus went away under the test; nobody is listening any more.
    }
}

}  // namespace ble::bluez::testing
