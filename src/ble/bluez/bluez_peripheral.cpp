/*
 * Carries out a device's connection, discovery, reads, writes, subscriptions and bonding as
 * blocking D-Bus calls on the caller's thread, while BlueZ's signals arrive on the bus thread.
 * discover_services turns BlueZ's object tree into lists of services and characteristics;
 * subscribe, read and write look up object paths there, so they fail until a discovery has
 * succeeded. Changed values reach readers through on_signal, which passes those of subscribed
 * paths to the open streams. mutex_ guards the lists and subscriptions shared by both threads, and
 * is not held across a D-Bus call.
 */
#include "ble/bluez/bluez_peripheral.h"

#include <algorithm>
#include <cctype>

#include "ble/bluez/bluez_agent.h"
#include "ble/bluez/bluez_power.h"

namespace ble::bluez {
namespace {

// The known flags are ORed into one mask: {"read", "notify"} gives property::read |
// property::notify. A flag that is not in the table adds nothing rather than failing the
// discovery.
std::uint8_t property_bits(const std::vector<std::string>& flags) {
    static const std::map<std::string, std::uint8_t> bits{
        {"broadcast", property::broadcast},
        {"read", property::read},
        {"write-without-response", property::write_without_response},
        {"write", property::write},
        {"notify", property::notify},
        {"indicate", property::indicate},
        {"authenticated-signed-writes", property::authenticated_signed_writes},
        {"extended-properties", property::extended_properties},
    };
    std::uint8_t result = 0;
    for (const auto& flag : flags)
        if (auto bit = bits.find(flag); bit != bits.end()) result |= bit->second;
    return result;
}

std::string lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

Failure not_discovered(const Characteristic& characteristic) {
    return Failure{"Characteristic " + characteristic.uuid + " was not discovered"};
}

}  // namespace

BluezPeripheral::BluezPeripheral(std::shared_ptr<Bus> bus, std::string path, std::string address, Timings timings)
    : bus_(std::move(bus)), path_(std::move(path)), address_(std::move(address)), timings_(timings) {}

BluezPeripheral::~BluezPeripheral() {
    // Resetting waits for an on_signal call in progress, so after this line the bus thread no
    // longer touches this object; finish then ends the streams readers still hold.
    listener_.reset();
    notifications_.finish();
}

std::string BluezPeripheral::id() const { return address_; }

// Throws sdbus::Error, so callers run it inside guarded. It sets no time-out of its own, which
// leaves the bus library's default.
Properties BluezPeripheral::device_properties() {
    Properties device;
    bus_->proxy(path_)
        ->callMethod("GetAll")
        .onInterface(kPropertiesInterface)
        .withArguments(std::string(kDeviceInterface))
        .storeResultsTo(device);
    return device;
}

// Name and RSSI stay absent when BlueZ does not list them, while missing UUIDs become an empty
// list, so success carries a value even for a device with none of the three.
Result<std::optional<PeripheralProperties>> BluezPeripheral::properties() {
    return guarded([&]() -> std::optional<PeripheralProperties> {
        auto device = device_properties();
        auto services = property<std::vector<std::string>>(device, "UUIDs").value_or(std::vector<std::string>{});
        for (auto& uuid : services) uuid = lower(std::move(uuid));
        return PeripheralProperties{property<std::string>(device, "Name"), property<std::int16_t>(device, "RSSI"),
                                    std::move(services)};
    });
}

// Turns the absolute deadline into the time left: a deadline two seconds away gives a call
// time-out of about two seconds. When it has already passed, nothing is sent.
Result<void> BluezPeripheral::call_before(Clock::time_point deadline, const char* method) {
    auto timeout = call_timeout(deadline);
    if (!timeout) return std::unexpected(deadline_passed());
    return guarded([&] { bus_->proxy(path_)->callMethod(method).onInterface(kDeviceInterface).withTimeout(*timeout); });
}

Result<void> BluezPeripheral::connect(Clock::time_point deadline) {
    auto connected = call_before(deadline, "Connect");
    // A timed-out call has used up the deadline, so the power check, another D-Bus call, is
    // skipped. The check's path is the device's cut at its last slash: /org/bluez/hci0/dev_X gives
    // /org/bluez/hci0.
    if (connected || connected.error().timed_out) return connected;
    // The adapter may have been switched off since the device was heard.
    if (auto powered = require_powered(*bus_, path_.substr(0, path_.rfind('/'))); !powered) return powered;
    return connected;
}

Result<void> BluezPeripheral::disconnect(Clock::time_point deadline) { return call_before(deadline, "Disconnect"); }

Result<bool> BluezPeripheral::is_connected(Clock::time_point deadline) {
    auto timeout = call_timeout(deadline);
    if (!timeout) return std::unexpected(deadline_passed());
    return guarded([&] {
        sdbus::Variant connected;
        bus_->proxy(path_)
            ->callMethod("Get")
            .onInterface(kPropertiesInterface)
            .withTimeout(*timeout)
            .withArguments(std::string(kDeviceInterface), std::string("Connected"))
            .storeResultsTo(connected);
        return connected.get<bool>();
    });
}

// Works in three steps: listen, read the current state, then block on the channel. The handler
// runs on the bus thread and just pushes an outcome; the first one pushed decides.
Result<void> BluezPeripheral::wait_for_resolved_services() {
    enum class Outcome { resolved, dropped };
    auto outcome = std::make_shared<Channel<Outcome>>();
    // Listen before asking, so that a resolution between the two is not missed.
    auto listener = bus_->listen([this, outcome](const ObjectSignal& signal) {
        using Kind = ObjectSignal::Kind;
        if (signal.kind == Kind::gone || (signal.kind == Kind::removed && signal.path == path_)) {
            outcome->push(Outcome::dropped);
            return;
        }
        if (signal.kind != Kind::changed || signal.path != path_) return;
        auto device = signal.interfaces.find(kDeviceInterface);
        if (device == signal.interfaces.end()) return;
        // An absent property compares equal to neither true nor false, so a change of RSSI alone
        // pushes nothing.
        if (property<bool>(device->second, "ServicesResolved") == true) outcome->push(Outcome::resolved);
        if (property<bool>(device->second, "Connected") == false) outcome->push(Outcome::dropped);
    });

    auto device = guarded([&] { return device_properties(); });
    if (!device) return std::unexpected(device.error());
    if (property<bool>(*device, "ServicesResolved") == true) return {};
    // Without a connection there is no resolution to wait for, so this fails now instead of using
    // up the time-out; a missing Connected property counts as not connected.
    if (property<bool>(*device, "Connected") != true) return std::unexpected(Failure{"Device is not connected"});
    auto next = outcome->next_until(Clock::now() + timings_.services_resolved_timeout);
    if (!next) return std::unexpected(Failure{"Timed out waiting for the device's services", true});
    if (*next == Outcome::dropped)
        return std::unexpected(Failure{"Device disconnected before its services were resolved"});
    return {};
}

// Replaces both lists together once everything has been read, so a failure on the way leaves the
// earlier results in place.
Result<void> BluezPeripheral::discover_services() {
    if (auto resolved = wait_for_resolved_services(); !resolved) return resolved;
    auto objects = guarded([&] { return bus_->managed_objects(); });
    if (!objects) return std::unexpected(objects.error());

    std::vector<Service> services;
    // Characteristics name their service by object path, so the first pass records the service
    // UUIDs for the second pass to look up.
    std::map<std::string, std::string> service_uuids;  // service path -> UUID
    for (const auto& [path, interfaces] : *objects) {
        auto service = interfaces.find(kGattServiceInterface);
        if (service == interfaces.end() || !is_under(path, path_)) continue;
        auto uuid = lower(property<std::string>(service->second, "UUID").value_or(""));
        services.push_back({uuid, property<bool>(service->second, "Primary").value_or(true)});
        service_uuids.emplace(path, uuid);
    }
    std::vector<GattCharacteristic> characteristics;
    for (const auto& [path, interfaces] : *objects) {
        auto found = interfaces.find(kGattCharacteristicInterface);
        if (found == interfaces.end() || !is_under(path, path_)) continue;
        const auto& props = found->second;
        auto service = service_uuids.find(property<sdbus::ObjectPath>(props, "Service").value_or(""));
        // A characteristic whose service was not found above is left out, since path_of needs both
        // UUIDs to identify it.
        if (service == service_uuids.end()) continue;
        const auto flags = property<std::vector<std::string>>(props, "Flags");
        characteristics.push_back({path,
                                   {lower(property<std::string>(props, "UUID").value_or("")), service->second,
                                    flags ? property_bits(*flags) : std::uint8_t{0}}});
    }
    // The map yields paths in order and a stable sort keeps that order among equal UUIDs, so
    // path_of picks the same one of two duplicates whenever the tree is the same.
    std::ranges::stable_sort(characteristics, {}, [](const GattCharacteristic& c) { return c.characteristic.uuid; });

    std::lock_guard lock(mutex_);
    services_ = std::move(services);
    characteristics_ = std::move(characteristics);
    return {};
}

std::vector<Service> BluezPeripheral::services() {
    std::lock_guard lock(mutex_);
    return services_;
}

std::vector<Characteristic> BluezPeripheral::characteristics() {
    std::lock_guard lock(mutex_);
    std::vector<Characteristic> result;
    result.reserve(characteristics_.size());
    for (const auto& found : characteristics_) result.push_back(found.characteristic);
    return result;
}

// Matches both UUIDs, because the same characteristic UUID may appear in several services. The
// comparison is exact and the stored UUIDs are lower case, so one in upper case finds nothing.
// Among duplicates the first entry wins.
std::optional<std::string> BluezPeripheral::path_of(const Characteristic& characteristic) {
    std::lock_guard lock(mutex_);
    for (const auto& found : characteristics_)
        if (found.characteristic.uuid == characteristic.uuid &&
            found.characteristic.service_uuid == characteristic.service_uuid)
            return found.path;
    return std::nullopt;
}

// The entry in subscribed_ is what lets on_signal pass values on. Open a stream with
// notifications() beforehand: values that arrive with no stream open are dropped.
Result<void> BluezPeripheral::subscribe(const Characteristic& characteristic) {
    auto path = path_of(characteristic);
    if (!path) return std::unexpected(not_discovered(characteristic));
    {
        // Registered before the call, so that nothing sent right after it is lost.
        std::lock_guard lock(mutex_);
        subscribed_.insert_or_assign(*path, characteristic.uuid);
    }
    auto started =
        guarded([&] { bus_->proxy(*path)->callMethod("StartNotify").onInterface(kGattCharacteristicInterface); });
    if (!started) {
        std::lock_guard lock(mutex_);
        subscribed_.erase(*path);
    }
    return started;
}

Result<Stream<Notification>> BluezPeripheral::notifications() {
    {
        std::lock_guard lock(listener_mutex_);
        if (!listener_) listener_.emplace(bus_->listen([this](const ObjectSignal& signal) { on_signal(signal); }));
    }
    // Opened after the listener exists, so values arriving from now on reach the stream. If loss
    // of the bus has finished the fanout, the stream comes back already closed.
    return notifications_.open();
}

Result<void> BluezPeripheral::write(const Characteristic& characteristic, const Bytes& value, WriteType type) {
    auto path = path_of(characteristic);
    if (!path) return std::unexpected(not_discovered(characteristic));
    // BlueZ picks the ATT operation from this option: "request" is acknowledged by the device,
    // "command" is not.
    const Properties options{
        {"type", sdbus::Variant(std::string(type == WriteType::with_response ? "request" : "command"))}};
    return guarded([&] {
        bus_->proxy(*path)
            ->callMethod("WriteValue")
            .onInterface(kGattCharacteristicInterface)
            .withArguments(value, options);
    });
}

Result<Bytes> BluezPeripheral::read(const Characteristic& characteristic) {
    auto path = path_of(characteristic);
    if (!path) return std::unexpected(not_discovered(characteristic));
    return guarded([&] {
        Bytes value;
        bus_->proxy(*path)
            ->callMethod("ReadValue")
            .onInterface(kGattCharacteristicInterface)
            .withArguments(Properties{})
            .storeResultsTo(value);
        return value;
    });
}

Result<void> BluezPeripheral::bond(Clock::time_point deadline) {
    auto paired = guarded([&] { return property<bool>(device_properties(), "Paired") == true; });
    if (!paired) return std::unexpected(paired.error());
    if (*paired) return {};
    // The agent lives until this method returns, so it is there throughout the Pair call.
    auto agent = BondingAgent::start(path_);
    if (!agent) return std::unexpected(agent.error());
    // Worked out after the calls above so that their time counts: with ten seconds given and one
    // spent, Pair gets nine.
    auto timeout = call_timeout(deadline);
    if (!timeout) return std::unexpected(deadline_passed());
    try {
        bus_->proxy(path_)->callMethod("Pair").onInterface(kDeviceInterface).withTimeout(*timeout);
    } catch (const sdbus::Error& error) {
        // The monitor may have asked for the bond itself in the meantime; that one serves.
        if (error.getName() != "org.bluez.Error.AlreadyExists") return std::unexpected(failure_from(error));
    }
    return {};
}

// Runs on the bus thread. Loss of the bus finishes the streams for good, whereas removal of the
// device or a dropped link closes just those open now, because the same device may come back.
void BluezPeripheral::on_signal(const ObjectSignal& signal) {
    using Kind = ObjectSignal::Kind;
    if (signal.kind == Kind::gone) {
        notifications_.finish();
        return;
    }
    if (signal.kind == Kind::removed && signal.path == path_) {
        notifications_.close_open();
        return;
    }
    if (signal.kind != Kind::changed) return;
    for (const auto& [interface, changed] : signal.interfaces) {
        // A dropped link ends the streams of the exchanges that were waiting on it, and
        // BlueZ ends its notification sessions with it.
        if (interface == kDeviceInterface && signal.path == path_ && property<bool>(changed, "Connected") == false) {
            notifications_.close_open();
            std::lock_guard lock(mutex_);
            // After a reconnect, subscribe has to be called again before values are passed on.
            subscribed_.clear();
        }
        if (interface != kGattCharacteristicInterface || !is_under(signal.path, path_)) continue;
        auto value = property<std::vector<std::uint8_t>>(changed, "Value");
        if (!value) continue;
        std::unique_lock lock(mutex_);
        auto subscribed = subscribed_.find(signal.path);
        if (subscribed == subscribed_.end()) continue;
        Notification notification{subscribed->second, std::move(*value)};
        // The UUID has been copied under the lock. push takes the fanout's own mutex, so letting
        // go first keeps the two locks from nesting.
        lock.unlock();
        notifications_.push(notification);
    }
}

}  // namespace ble::bluez
