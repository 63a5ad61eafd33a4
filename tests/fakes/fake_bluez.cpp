/*
 * Plays the org.bluez service on the system bus: a test sets the state directly, while clients
 * reach it through property getters and method handlers run by the event loop's thread. A change
 * that clients should see follows one pattern: lock mutex_, alter the state, release the lock,
 * then emit PropertiesChanged. The release must come first, because building that signal runs the
 * getters, which lock the same non-recursive mutex. Virtual monitors take a second path: serve
 * starts a thread that turns heard peripherals into ServedDevice objects, and StartDiscovery on
 * hci0 starts the scan that feeds it.
 */
#include "fake_bluez.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <fmt/format.h>

namespace ble::bluez::testing {
namespace {

constexpr const char* kAdapter1 = "org.bluez.Adapter1";
constexpr const char* kDevice1 = "org.bluez.Device1";
constexpr const char* kGattService1 = "org.bluez.GattService1";
constexpr const char* kGattCharacteristic1 = "org.bluez.GattCharacteristic1";
constexpr const char* kAgentManager1 = "org.bluez.AgentManager1";
constexpr const char* kAgent1 = "org.bluez.Agent1";

// D-Bus object paths allow no colons, so each one becomes an underscore: address F4:CA:E5:00:AB:CD
// on hci0 gives /org/bluez/hci0/dev_F4_CA_E5_00_AB_CD.
std::string device_path(const FakeDevice& device) {
    std::string path = device.adapter + "/dev_" + device.address;
    for (auto& c : path)
        if (c == ':') c = '_';
    return path;
}

}  // namespace

// Adapters and agent manager are registered before the loop thread starts, so no handler can run
// while objects_ is still being filled here. The object manager sits at "/", above all the other
// paths, so one GetManagedObjects call lists adapters, devices and GATT objects together.
FakeBluez::FakeBluez() : connection_(sdbus::createSystemBusConnection("org.bluez")) {
    auto root = sdbus::createObject(*connection_, "/");
    root->addObjectManager();
    root->finishRegistration();
    objects_.emplace("/", std::move(root));
    add_adapter(kHci0);
    add_adapter(kHci1);
    add_agent_manager();
    // Its own loop rather than enterEventLoopAsync(), which aborts the process when a test
    // kills the bus.
    loop_ = std::thread([this] {
        // An exception leaving the thread function would end the process. Caught here, it only
        // ends the loop, and the destructor can still join the thread.
        try {
            connection_->enterEventLoop();
        } catch (const sdbus::Error&) {  // NOLINT(bugprone-empty-catch)
        }
    });
}

FakeBluez::~FakeBluez() {
    // The hearing thread has to end first, because it uses served_ and fills served_devices_
    // without a lock. It checks this flag between waits of at most 20 ms, and it exists only if
    // serve was called.
    stopping_ = true;
    if (hearing_.joinable()) hearing_.join();
    if (served_) (void)served_->stop_scan();
    served_devices_.clear();
    // Handlers on the loop thread use mutex_ and objects_, so that thread must have ended before
    // the members are destroyed.
    connection_->leaveEventLoop();
    loop_.join();
}

// Both adapters answer from the same powered_ and discovering_ flags; only the address and the
// link to the served central depend on the path. The getters lock because a test may change the
// flags from its own thread while the loop answers a client.
void FakeBluez::add_adapter(const std::string& path) {
    auto adapter = sdbus::createObject(*connection_, path);
    adapter->registerProperty("Address").onInterface(kAdapter1).withGetter(
        [path] { return std::string(path == kHci0 ? "00:1A:7D:DA:71:10" : "00:1A:7D:DA:71:11"); });
    // As BlueZ 5.66 names itself, and a computer named after its owner.
    adapter->registerProperty("Modalias").onInterface(kAdapter1).withGetter([] {
        return std::string("usb:v1D6Bp0246d0542");
    });
    adapter->registerProperty("Alias").onInterface(kAdapter1).withGetter([] { return std::string("annes-laptop"); });
    adapter->registerProperty("Class").onInterface(kAdapter1).withGetter([] { return std::uint32_t{0x6c010c}; });
    adapter->registerProperty("Powered").onInterface(kAdapter1).withGetter([this] {
        std::lock_guard lock(mutex_);
        return powered_;
    });
    adapter->registerProperty("PowerState").onInterface(kAdapter1).withGetter([this] {
        std::lock_guard lock(mutex_);
        // After block_by_rfkill, powered_ is false and blocked_ true, which reads "off-blocked";
        // after set_powered(false) both are false, which reads "off".
        return std::string(powered_ ? "on" : blocked_ ? "off-blocked" : "off");
    });
    adapter->registerProperty("Discovering").onInterface(kAdapter1).withGetter([this] {
        std::lock_guard lock(mutex_);
        return discovering_;
    });
    adapter->registerMethod("SetDiscoveryFilter")
        .onInterface(kAdapter1)
        .implementedAs([this](const std::map<std::string, sdbus::Variant>& filter) {
            std::string call = "SetDiscoveryFilter";
            if (auto transport = filter.find("Transport"); transport != filter.end())
                call += " Transport=" + transport->second.get<std::string>();
            // Stays empty when the filter has no UUIDs entry, so each call replaces the whole
            // earlier filter instead of adding to it.
            std::vector<std::string> filter_uuids;
            if (auto uuids = filter.find("UUIDs"); uuids != filter.end()) {
                call += " UUIDs=";
                filter_uuids = uuids->second.get<std::vector<std::string>>();
                // The comma follows every UUID, the last one too: a and b are recorded as
                // "UUIDs=a,b,".
                for (const auto& uuid : filter_uuids) call += uuid + ",";
            }
            // This locks mutex_ itself, so it has to come before the lock below.
            record(call);
            std::lock_guard lock(mutex_);
            filter_uuids_ = std::move(filter_uuids);
        });
    // State is checked and copied under the lock, and the scan starts after its release. Only hci0
    // reaches the served adapter; on hci1 the pointer stays null and the call merely sets the
    // flag, records and signals. The UUIDs of the latest SetDiscoveryFilter become the scan's
    // services. The outcome of start_scan is dropped, so the client sees success either way.
    adapter->registerMethod("StartDiscovery").onInterface(kAdapter1).implementedAs([this, path] {
        std::shared_ptr<Adapter> served;
        ScanFilter filter;
        {
            std::lock_guard lock(mutex_);
            // Thrown before anything changes: a refused call leaves Discovering as it was and does
            // not appear in adapter_calls.
            if (fail_discovery_ || !powered_) throw sdbus::Error("org.bluez.Error.NotReady", "Resource Not Ready");
            discovering_ = true;
            if (path == kHci0) served = served_;
            filter.services = filter_uuids_;
        }
        record("StartDiscovery");
        if (served) (void)served->start_scan(filter);
        objects_.at(path)->emitPropertiesChangedSignal(kAdapter1, {"Discovering"});
    });
    // Unlike StartDiscovery this refuses nothing: it succeeds and is recorded even when no
    // discovery was running or the power is off.
    adapter->registerMethod("StopDiscovery").onInterface(kAdapter1).implementedAs([this, path] {
        std::shared_ptr<Adapter> served;
        {
            std::lock_guard lock(mutex_);
            discovering_ = false;
            if (path == kHci0) served = served_;
        }
        record("StopDiscovery");
        if (served) (void)served->stop_scan();
        objects_.at(path)->emitPropertiesChangedSignal(kAdapter1, {"Discovering"});
    });
    adapter->finishRegistration();
    objects_.emplace(path, std::move(adapter));
}

void FakeBluez::record(std::string call) {
    std::lock_guard lock(mutex_);
    adapter_calls_.push_back(std::move(call));
}

std::vector<std::string> FakeBluez::adapter_calls() {
    std::lock_guard lock(mutex_);
    return adapter_calls_;
}

void FakeBluez::set_powered(bool powered) {
    {
        std::lock_guard lock(mutex_);
        powered_ = powered;
        // Cleared for either value, so this call also ends an earlier rfkill block, even when it
        // leaves the adapter off.
        blocked_ = false;
    }
    objects_.at(kHci0)->emitPropertiesChangedSignal(kAdapter1, {"Powered", "PowerState"});
}

void FakeBluez::block_by_rfkill() {
    {
        std::lock_guard lock(mutex_);
        powered_ = false;
        blocked_ = true;
    }
    objects_.at(kHci0)->emitPropertiesChangedSignal(kAdapter1, {"Powered", "PowerState"});
}

// An agent is identified by its owner's bus name and its path together, so two clients may use the
// same path without clashing. Each handler closes its locked block before record_agent, which
// takes mutex_ again, and a call that throws is not recorded.
void FakeBluez::add_agent_manager() {
    auto manager = sdbus::createObject(*connection_, "/org/bluez");
    // The handlers capture this reference. It stays valid when manager moves into objects_, since
    // only the owning pointer moves and not the object.
    auto& object = *manager;
    object.registerMethod("RegisterAgent")
        .onInterface(kAgentManager1)
        .implementedAs([this, &object](const sdbus::ObjectPath& path, const std::string& capability) {
            {
                std::lock_guard lock(mutex_);
                // Registering does not make an agent the default one; that takes a
                // RequestDefaultAgent with the same path from the same client.
                agents_.push_back({caller(object), path});
            }
            record_agent("RegisterAgent " + capability);
        });
    object.registerMethod("RequestDefaultAgent")
        .onInterface(kAgentManager1)
        .implementedAs([this, &object](const sdbus::ObjectPath& path) {
            {
                std::lock_guard lock(mutex_);
                const auto owner = caller(object);
                auto agent =
                    std::ranges::find_if(agents_, [&](const Agent& a) { return a.owner == owner && a.path == path; });
                if (agent == agents_.end()) throw sdbus::Error("org.bluez.Error.DoesNotExist", "Does Not Exist");
                // A copy rather than a pointer into agents_, so growing or erasing that vector
                // cannot leave it dangling. UnregisterAgent must therefore reset it as a separate
                // step.
                default_agent_ = *agent;
            }
            record_agent("RequestDefaultAgent");
        });
    object.registerMethod("UnregisterAgent")
        .onInterface(kAgentManager1)
        .implementedAs([this, &object](const sdbus::ObjectPath& path) {
            {
                std::lock_guard lock(mutex_);
                const auto owner = caller(object);
                auto agent =
                    std::ranges::find_if(agents_, [&](const Agent& a) { return a.owner == owner && a.path == path; });
                if (agent == agents_.end()) throw sdbus::Error("org.bluez.Error.DoesNotExist", "Does Not Exist");
                if (default_agent_ && default_agent_->owner == owner && default_agent_->path == path)
                    default_agent_.reset();
                agents_.erase(agent);
            }
            record_agent("UnregisterAgent");
        });
    object.finishRegistration();
    objects_.emplace("/org/bluez", std::move(manager));
}

// The sender is read from the message being handled at this moment, so the result means something
// only inside a method handler of the same object. With no such message it is empty.
std::string FakeBluez::caller(sdbus::IObject& object) {
    const sdbus::Message* message = object.getCurrentlyProcessedMessage();
    return message == nullptr ? std::string() : message->getSender();
}

void FakeBluez::record_agent(std::string call) {
    std::lock_guard lock(mutex_);
    agent_calls_.push_back(std::move(call));
}

std::vector<std::string> FakeBluez::agent_calls() {
    std::lock_guard lock(mutex_);
    return agent_calls_;
}

std::optional<FakeBluez::Agent> FakeBluez::default_agent() {
    std::lock_guard lock(mutex_);
    return default_agent_;
}

// The agent is copied so that mutex_ is free while the call waits for the client, however long
// that takes. Without a default agent nothing is called and the answer is "no agent". Whatever the
// outcome, it is recorded after the device path, and only "accepted" returns true.
bool FakeBluez::ask_agent(const std::string& device_path) {
    std::optional<Agent> agent;
    {
        std::lock_guard lock(mutex_);
        agent = default_agent_;
    }
    std::string answer = "accepted";
    if (!agent) {
        answer = "no agent";
    } else {
        try {
            // RequestAuthorization returns no value: a reply without an error is the agreement. An
            // error's name becomes the answer, so an agent that refuses with
            // org.bluez.Error.Rejected is recorded under that name.
            sdbus::createProxy(*connection_, agent->owner, agent->path)
                ->callMethod("RequestAuthorization")
                .onInterface(kAgent1)
                .withArguments(sdbus::ObjectPath(device_path));
        } catch (const sdbus::Error& error) {
            answer = error.getName();
        }
    }
    record_agent("RequestAuthorization " + device_path + ": " + answer);
    return answer == "accepted";
}

// Takes the event stream before starting the thread, so a failure reaches the caller as an
// exception. No scan starts here; a client's StartDiscovery on hci0 does that. Call it at most
// once for each fake, because assigning to a std::thread that is still joinable terminates the
// process.
void FakeBluez::serve(const std::shared_ptr<Central>& central) {
    auto adapters = central->adapters();
    if (!adapters || adapters->empty()) throw std::runtime_error("the served central has no adapter");
    served_ = adapters->front();
    auto events = served_->events();
    if (!events) throw std::runtime_error(events.error().message);
    hearing_ = std::thread([this, stream = std::move(*events)]() mutable { hear(std::move(stream)); });
}

// Runs on its own thread until the stream closes or stopping_ is set. Until the destructor has
// joined it, only this thread touches served_devices_, which is why that map needs no lock.
void FakeBluez::hear(Stream<AdapterEvent> events) {
    using namespace std::chrono_literals;
    while (!stopping_) {
        // The wait is short so that stopping_ is noticed soon even when no event arrives; a wait
        // that merely timed out goes round again.
        auto event = events.next_until(Clock::now() + 20ms);
        if (!event) {
            if (event.error() == WaitEnd::closed) return;
            continue;
        }
        if (event->kind != AdapterEventKind::discovered && event->kind != AdapterEventKind::updated) continue;
        // One device is kept for each peripheral id. The first event creates it below, and later
        // ones only tell it that it was heard again.
        if (auto known = served_devices_.find(event->peripheral_id); known != served_devices_.end()) {
            known->second->heard();
            continue;
        }
        auto peripherals = served_->peripherals();
        // Nothing is stored when the list cannot be read or lacks this id, so the next event from
        // the same peripheral tries again.
        if (!peripherals) continue;
        for (auto& peripheral : *peripherals) {
            if (peripheral->id() != event->peripheral_id) continue;
            auto device = std::make_unique<ServedDevice>(*connection_, kHci0, peripheral,
                                                         [this](const std::string& path) { return ask_agent(path); });
            served_devices_.emplace(event->peripheral_id, std::move(device));
        }
    }
}

void FakeBluez::remove_adapter() {
    auto& adapter = objects_.at(kHci0);
    adapter->emitInterfacesRemovedSignal({kAdapter1});
    adapter->unregister();
}

void FakeBluez::fail_discovery() {
    std::lock_guard lock(mutex_);
    fail_discovery_ = true;
}

void FakeBluez::ignore_connects() {
    std::lock_guard lock(mutex_);
    answer_connects_ = false;
}

void FakeBluez::resolve_on_connect() {
    std::lock_guard lock(mutex_);
    resolve_on_connect_ = true;
}

// The caller must hold mutex_ for as long as it uses the returned reference. An unknown path
// throws std::out_of_range instead of creating an entry.
FakeBluez::DeviceState& FakeBluez::device(const std::string& path) { return devices_.at(path); }

std::string FakeBluez::add_device(const FakeDevice& described) {
    auto path = device_path(described);
    {
        std::lock_guard lock(mutex_);
        // Stored before the object is registered, because several getters look the path up in
        // devices_ and would throw if it were absent.
        devices_[path].device = described;
    }
    auto object = sdbus::createObject(*connection_, path);
    object->registerProperty("Address").onInterface(kDevice1).withGetter([described] { return described.address; });
    object->registerProperty("Adapter").onInterface(kDevice1).withGetter(
        [described] { return sdbus::ObjectPath(described.adapter); });
    object->registerProperty("Alias").onInterface(kDevice1).withGetter(
        [described] { return described.name.value_or(described.address); });
    if (described.name)
        object->registerProperty("Name").onInterface(kDevice1).withGetter([described] { return *described.name; });
    // Without an RSSI in the description the property does not exist at all, so set_rssi needs a
    // device that was added with one. The getter reads devices_ rather than the captured
    // description, so that it returns the latest value.
    if (described.rssi)
        object->registerProperty("RSSI").onInterface(kDevice1).withGetter([this, path] {
            std::lock_guard lock(mutex_);
            return *device(path).device.rssi;
        });
    object->registerProperty("Connected").onInterface(kDevice1).withGetter([this, path] {
        std::lock_guard lock(mutex_);
        return device(path).connected;
    });
    object->registerProperty("ServicesResolved").onInterface(kDevice1).withGetter([this, path] {
        std::lock_guard lock(mutex_);
        // Each run of this getter counts, and the total covers all devices together.
        ++services_resolved_reads_;
        return device(path).services_resolved;
    });
    object->registerProperty("ManufacturerData").onInterface(kDevice1).withGetter([this, path] {
        std::lock_guard lock(mutex_);
        return device(path).manufacturer_data;
    });
    // Taking the Result lets the handler decide when, or whether, to reply. Normally the signals
    // go out first, Connected and then ServicesResolved if resolve_on_connect was called, and the
    // reply follows. Both helpers lock mutex_ themselves, so they run after the block that reads
    // the switches.
    object->registerMethod("Connect").onInterface(kDevice1).implementedAs([this, path](sdbus::Result<>&& result) {
        bool resolve = false;
        {
            std::lock_guard lock(mutex_);
            if (!answer_connects_) {
                // Nothing completes a parked result, so the client gets no reply, and Connected
                // keeps its value without a signal.
                unanswered_.push_back(std::move(result));
                return;
            }
            resolve = resolve_on_connect_;
        }
        set_connected(path, true);
        if (resolve) resolve_services(path);
        result.returnResults();
    });
    object->registerMethod("Disconnect").onInterface(kDevice1).implementedAs([this, path] {
        set_connected(path, false);
    });
    object->finishRegistration();
    object->emitInterfacesAddedSignal({kDevice1});
    objects_.emplace(path, std::move(object));
    return path;
}

void FakeBluez::set_rssi(const std::string& device_path, std::int16_t rssi) {
    {
        std::lock_guard lock(mutex_);
        device(device_path).device.rssi = rssi;
    }
    objects_.at(device_path)->emitPropertiesChangedSignal(kDevice1, {"RSSI"});
}

void FakeBluez::set_manufacturer_data(const std::string& device_path, const std::vector<std::uint8_t>& data) {
    {
        std::lock_guard lock(mutex_);
        // The data always goes under the same key, so a second call replaces the first instead of
        // adding an entry.
        device(device_path).manufacturer_data[0x020e] = sdbus::Variant(data);
    }
    objects_.at(device_path)->emitPropertiesChangedSignal(kDevice1, {"ManufacturerData"});
}

// Resolved services do not outlive a connection. Disconnecting a resolved device clears both flags
// and names both properties in one signal; if the services were not resolved, only Connected is
// named. Connecting leaves ServicesResolved alone, which is the task of resolve_services.
void FakeBluez::set_connected(const std::string& device_path, bool connected) {
    std::vector<std::string> changed{"Connected"};
    {
        std::lock_guard lock(mutex_);
        auto& state = device(device_path);
        state.connected = connected;
        if (!connected && state.services_resolved) {
            state.services_resolved = false;
            changed.emplace_back("ServicesResolved");
        }
    }
    objects_.at(device_path)->emitPropertiesChangedSignal(kDevice1, changed);
}

void FakeBluez::resolve_services(const std::string& device_path) {
    {
        std::lock_guard lock(mutex_);
        device(device_path).services_resolved = true;
    }
    objects_.at(device_path)->emitPropertiesChangedSignal(kDevice1, {"ServicesResolved"});
}

int FakeBluez::services_resolved_reads() {
    std::lock_guard lock(mutex_);
    return services_resolved_reads_;
}

// The service number is the count of registered objects, in hex. With the four from the
// constructor and one device, the first service ends in service0005; if it has two
// characteristics, the next ends in service0008. Characteristics count from char0001 within each
// service. No InterfacesAdded is emitted here, so add services before the client lists the managed
// objects.
std::vector<std::string> FakeBluez::add_service(const std::string& device_path, const FakeService& described) {
    // Named like BlueZ's, ending in the attribute handle, which clients read from the path.
    const auto service_path = fmt::format("{}/service{:04x}", device_path, objects_.size());
    auto service = sdbus::createObject(*connection_, service_path);
    // Getters run long after this call returns, so they capture copies and not references to the
    // caller's description.
    service->registerProperty("UUID").onInterface(kGattService1).withGetter([described] { return described.uuid; });
    service->registerProperty("Primary").onInterface(kGattService1).withGetter([described] {
        return described.primary;
    });
    service->registerProperty("Device").onInterface(kGattService1).withGetter([device_path] {
        return sdbus::ObjectPath(device_path);
    });
    service->finishRegistration();
    objects_.emplace(service_path, std::move(service));

    std::vector<std::string> paths;
    for (const auto& characteristic : described.characteristics) {
        const auto path = fmt::format("{}/char{:04x}", service_path, paths.size() + 1);
        auto object = sdbus::createObject(*connection_, path);
        object->registerProperty("UUID").onInterface(kGattCharacteristic1).withGetter([characteristic] {
            return characteristic.uuid;
        });
        object->registerProperty("Service").onInterface(kGattCharacteristic1).withGetter([service_path] {
            return sdbus::ObjectPath(service_path);
        });
        object->registerProperty("Flags").onInterface(kGattCharacteristic1).withGetter([characteristic] {
            return characteristic.flags;
        });
        object->registerProperty("Value").onInterface(kGattCharacteristic1).withGetter([this, path] {
            std::lock_guard lock(mutex_);
            // Indexing creates an empty entry for a characteristic that has no value yet, so
            // reading it gives an empty array rather than an error.
            return values_[path];
        });
        object->registerMethod("StartNotify").onInterface(kGattCharacteristic1).implementedAs([this, path] {
            std::lock_guard lock(mutex_);
            // Appended on each call, so a characteristic subscribed twice is listed twice.
            notifying_.push_back(path);
        });
        object->registerMethod("WriteValue")
            .onInterface(kGattCharacteristic1)
            .implementedAs(
                [this](const std::vector<std::uint8_t>& value, const std::map<std::string, sdbus::Variant>& options) {
                    std::string answer_path;
                    {
                        std::lock_guard lock(mutex_);
                        // The "type" option is required: at() throws when it is missing, before
                        // anything is recorded or answered.
                        write_types_.push_back(options.at("type").get<std::string>());
                        answer_path = answer_path_;
                    }
                    // Writing 08 01 makes the answering characteristic's Value 80 08 01. The path
                    // was copied out above because set_value locks mutex_ itself. Until
                    // answer_writes_on has named a characteristic the path is empty, and a write
                    // is only recorded.
                    std::vector<std::uint8_t> answer{0x80};
                    answer.insert(answer.end(), value.begin(), value.end());
                    if (!answer_path.empty()) set_value(answer_path, std::move(answer));
                });
        object->finishRegistration();
        objects_.emplace(path, std::move(object));
        paths.push_back(path);
    }
    return paths;
}

void FakeBluez::answer_writes_on(const std::string& characteristic_path) {
    std::lock_guard lock(mutex_);
    answer_path_ = characteristic_path;
}

// Serves both tests and the answer to WriteValue. The new value is stored before the signal, whose
// content comes from the Value getter. The path must be one that add_service returned, since it is
// looked up in objects_.
void FakeBluez::set_value(const std::string& characteristic_path, std::vector<std::uint8_t> value) {
    {
        std::lock_guard lock(mutex_);
        values_[characteristic_path] = std::move(value);
    }
    objects_.at(characteristic_path)->emitPropertiesChangedSignal(kGattCharacteristic1, {"Value"});
}

std::vector<std::string> FakeBluez::notifying() {
    std::lock_guard lock(mutex_);
    return notifying_;
}

// Returns a copy made under the lock, so a test can examine it while the loop thread goes on
// recording writes.
std::vector<std::string> FakeBluez::write_types() {
    std::lock_guard lock(mutex_);
    return write_types_;
}

}  // namespace ble::bluez::testing
