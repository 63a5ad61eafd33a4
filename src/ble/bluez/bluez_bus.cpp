#include "ble/bluez/bluez_bus.h"

#include <exception>

#include "util/logging.h"

namespace ble::bluez {
namespace {

// sender= makes the broker drop look-alike signals from any peer that does not own the name.
constexpr const char* kObjectManagerMatch =
    "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.ObjectManager'";
constexpr const char* kPropertiesMatch =
    "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.Properties',"
    "member='PropertiesChanged'";
constexpr const char* kOwnerMatch =
    "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
    "member='NameOwnerChanged',arg0='org.bluez'";

std::optional<ObjectSignal> decode(sdbus::Message& message) {
    const std::string member = message.getMemberName();
    if (member == "InterfacesAdded") {
        sdbus::ObjectPath path;
        Interfaces interfaces;
        message >> path >> interfaces;
        return ObjectSignal{ObjectSignal::Kind::added, path, std::move(interfaces)};
    }
    if (member == "InterfacesRemoved") {
        sdbus::ObjectPath path;
        std::vector<std::string> names;
        message >> path >> names;
        ObjectSignal signal{ObjectSignal::Kind::removed, path, {}};
        for (auto& name : names) signal.interfaces.emplace(std::move(name), Properties{});
        return signal;
    }
    if (member == "PropertiesChanged") {
        std::string interface;
        Properties changed;
        message >> interface >> changed;
        return ObjectSignal{
            ObjectSignal::Kind::changed, message.getPath(), {{std::move(interface), std::move(changed)}}};
    }
    if (member == "NameOwnerChanged") {
        std::string name, old_owner, new_owner;
        message >> name >> old_owner >> new_owner;
        // Whatever owned the name before held every object we know of.
        if (!old_owner.empty()) return ObjectSignal{ObjectSignal::Kind::gone, {}, {}};
    }
    return std::nullopt;
}

}  // namespace

Bus::Listener::~Listener() {
    if (bus_ != nullptr) bus_->unlisten(id_);
}

Bus::Bus(std::unique_ptr<sdbus::IConnection> connection) : connection_(std::move(connection)) {
    auto handler = [this](sdbus::Message& message) { on_message(message); };
    for (const char* rule : {kObjectManagerMatch, kPropertiesMatch, kOwnerMatch})
        matches_.push_back(connection_->addMatch(rule, handler));
    // Not enterEventLoopAsync(): its thread ends the process when the connection drops.
    loop_ = std::thread([this] {
        try {
            connection_->enterEventLoop();
        } catch (const sdbus::Error& error) {
            util::logger(util::kLibTarget)->warn("BlueZ bus connection lost: {}", failure_from(error).message);
            dispatch(ObjectSignal{ObjectSignal::Kind::gone, {}, {}});
        }
    });
}

Bus::~Bus() {
    connection_->leaveEventLoop();
    loop_.join();
}

Bus::Listener Bus::listen(Handler handler) {
    std::lock_guard lock(listeners_mutex_);
    const auto id = next_listener_id_++;
    if (gone_) handler(ObjectSignal{ObjectSignal::Kind::gone, {}, {}});
    listeners_.emplace(id, std::move(handler));
    return Listener(*this, id);
}

void Bus::unlisten(std::uint64_t id) {
    std::lock_guard lock(listeners_mutex_);
    listeners_.erase(id);
}

std::unique_ptr<sdbus::IProxy> Bus::proxy(const std::string& path) {
    return sdbus::createProxy(*connection_, kService, path);
}

std::unique_ptr<sdbus::IObject> Bus::object(const std::string& path) { return sdbus::createObject(*connection_, path); }

std::string Bus::bluez_owner() {
    std::string owner;
    sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus")
        ->callMethod("GetNameOwner")
        .onInterface("org.freedesktop.DBus")
        .withArguments(std::string(kService))
        .storeResultsTo(owner);
    return owner;
}

ManagedObjects Bus::managed_objects() {
    ManagedObjects objects;
    proxy("/")
        ->callMethod("GetManagedObjects")
        .onInterface("org.freedesktop.DBus.ObjectManager")
        .storeResultsTo(objects);
    return objects;
}

void Bus::on_message(sdbus::Message& message) {
    try {
        if (auto signal = decode(message)) dispatch(*signal);
    } catch (const std::exception& error) {
        util::logger(util::kLibTarget)
            ->warn("Ignored a malformed BlueZ signal {}: {}", message.getMemberName(), error.what());
    }
}

void Bus::dispatch(const ObjectSignal& signal) {
    std::lock_guard lock(listeners_mutex_);
    if (signal.kind == ObjectSignal::Kind::gone) gone_ = true;
    for (auto& [id, handler] : listeners_) handler(signal);
}

Failure failure_from(const sdbus::Error& error) {
    // The broker's own text names rules and process ids; the user needs the reason.
    if (error.getName() == "org.freedesktop.DBus.Error.AccessDenied" || error.getName() == "System.Error.EACCES" ||
        error.getName() == "System.Error.EPERM") {
        util::logger(util::kLibTarget)->warn("BlueZ call refused: {}", error.getMessage());
        return Failure{"Permission denied: the system bus policy does not let this user use Bluetooth (org.bluez)"};
    }
    const bool timed_out = error.getName() == "org.freedesktop.DBus.Error.NoReply" ||
                           error.getName() == "org.freedesktop.DBus.Error.Timeout" ||
                           error.getName() == "org.freedesktop.DBus.Error.TimedOut";
    return Failure{error.getMessage().empty() ? error.getName() : error.getMessage(), timed_out};
}

std::optional<std::chrono::microseconds> call_timeout(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now());
    // Zero would mean the bus's default time-out, not "no time left".
    if (left <= std::chrono::microseconds::zero()) return std::nullopt;
    return left;
}

bool is_under(const std::string& path, const std::string& parent) {
    return path.size() > parent.size() + 1 && path.starts_with(parent) && path[parent.size()] == '/';
}

Failure deadline_passed() { return Failure{"Method call timed out", true}; }

}  // namespace ble::bluez
