#pragma once

#include <memory>
#include <string>

#include <sdbus-c++/sdbus-c++.h>

#include "ble/bluez/bluez_bus.h"

namespace ble::bluez {

/// An org.bluez.Agent1 that lets BlueZ bond with one device and nothing else, registered as
/// the default agent while it lives. A headless machine has no desktop agent, and without
/// one BlueZ refuses the bond a monitor asks for. "NoInputNoOutput": a monitor has neither
/// display nor keys, so a bond is confirmed without a passkey.
class BondingAgent {
public:
    /// Registers the agent for the device at `device_path`.
    static Result<std::unique_ptr<BondingAgent>> start(Bus& bus, std::string device_path);

    BondingAgent(const BondingAgent&) = delete;
    BondingAgent& operator=(const BondingAgent&) = delete;
    /// Unregisters the agent.
    ~BondingAgent();

private:
    BondingAgent(Bus& bus, std::string device_path);
    void register_with_bluez();
    /// Throws org.bluez.Error.Rejected unless BlueZ asks about our device.
    void accept_only_our_device(const sdbus::ObjectPath& device) const;

    Bus& bus_;
    std::string path_;
    std::string device_path_;
    std::string bluez_;  // the unique name that owned org.bluez when we registered
    std::unique_ptr<sdbus::IObject> object_;
    bool registered_ = false;
};

}  // namespace ble::bluez
