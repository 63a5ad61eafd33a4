#include "ble/bluez/bluez_agent.h"

#include <atomic>
#include <cstdint>

#include "util/logging.h"

namespace ble::bluez {
namespace {

constexpr const char* kAgentManagerPath = "/org/bluez";
constexpr const char* kCapability = "NoInputNoOutput";

std::atomic<std::uint64_t> agents_started{0};

[[noreturn]] void reject(const std::string& why) { throw sdbus::Error("org.bluez.Error.Rejected", why); }

}  // namespace

BondingAgent::BondingAgent(std::string device_path)
    : bus_(sdbus::createSystemBusConnection()),
      path_("/org/moravelle/bonding_agent" + std::to_string(agents_started++)),
      device_path_(std::move(device_path)) {}

Result<std::unique_ptr<BondingAgent>> BondingAgent::start(std::string device_path) {
    std::unique_ptr<BondingAgent> agent;
    // On failure the agent is destroyed here, which unregisters whatever was registered.
    if (auto registered = guarded([&] {
            agent.reset(new BondingAgent(std::move(device_path)));
            agent->register_with_bluez();
        });
        !registered)
        return std::unexpected(registered.error());
    return agent;
}

void BondingAgent::register_with_bluez() {
    bluez_ = bus_.bluez_owner();
    object_ = bus_.object(path_);
    auto& methods = *object_;
    methods.registerMethod("Release").onInterface(kAgentInterface).implementedAs([] {});
    methods.registerMethod("Cancel").onInterface(kAgentInterface).implementedAs([] {});
    methods.registerMethod("RequestAuthorization")
        .onInterface(kAgentInterface)
        .implementedAs([this](const sdbus::ObjectPath& device) { accept_only_our_device(device); });
    methods.registerMethod("RequestConfirmation")
        .onInterface(kAgentInterface)
        .implementedAs([this](const sdbus::ObjectPath& device, std::uint32_t) { accept_only_our_device(device); });
    // Passkeys and PIN codes need a display or keys the monitor does not have.
    methods.registerMethod("RequestPinCode")
        .onInterface(kAgentInterface)
        .implementedAs([](const sdbus::ObjectPath&) -> std::string { reject("No PIN code entry"); });
    methods.registerMethod("DisplayPinCode")
        .onInterface(kAgentInterface)
        .implementedAs([](const sdbus::ObjectPath&, const std::string&) { reject("No display"); });
    methods.registerMethod("RequestPasskey")
        .onInterface(kAgentInterface)
        .implementedAs([](const sdbus::ObjectPath&) -> std::uint32_t { reject("No passkey entry"); });
    methods.registerMethod("DisplayPasskey")
        .onInterface(kAgentInterface)
        .implementedAs([](const sdbus::ObjectPath&, std::uint32_t, std::uint16_t) { reject("No display"); });
    methods.registerMethod("AuthorizeService")
        .onInterface(kAgentInterface)
        .implementedAs([](const sdbus::ObjectPath&, const std::string&) { reject("No service is authorised"); });
    methods.finishRegistration();

    auto manager = bus_.proxy(kAgentManagerPath);
    manager->callMethod("RegisterAgent")
        .onInterface(kAgentManagerInterface)
        .withArguments(sdbus::ObjectPath(path_), std::string(kCapability));
    registered_ = true;
    manager->callMethod("RequestDefaultAgent")
        .onInterface(kAgentManagerInterface)
        .withArguments(sdbus::ObjectPath(path_));
}

void BondingAgent::accept_only_our_device(const sdbus::ObjectPath& device) const {
    // Anyone on the bus can call our object; only BlueZ speaks for the device.
    const sdbus::Message* message = object_->getCurrentlyProcessedMessage();
    if (message == nullptr || message->getSender() != bluez_) reject("Only BlueZ may ask this agent");
    if (device != device_path_) reject("This agent only bonds with " + device_path_);
}

BondingAgent::~BondingAgent() {
    if (registered_) {
        auto unregistered = guarded([&] {
            bus_.proxy(kAgentManagerPath)
                ->callMethod("UnregisterAgent")
                .onInterface(kAgentManagerInterface)
                .withArguments(sdbus::ObjectPath(path_));
        });
        // BlueZ also drops the agent when our connection closes, so this only delays that.
        if (!unregistered)
            util::logger(util::kLibTarget)
                ->warn("Could not unregister the pairing agent: {}", unregistered.error().message);
    }
    object_.reset();
}

}  // namespace ble::bluez
