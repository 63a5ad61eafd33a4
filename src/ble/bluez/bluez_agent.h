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
///
/// The agent has a system-bus connection of its own. On a shared one, a thread blocked in
/// Device1.Pair can read BlueZ's question to the agent off the socket, where the loop that
/// would answer it does not see it: the bond then waits for BlueZ's time-out and fails.
class BondingAgent {
public:
    /// Registers the agent for the device at `device_path`.
    static Result<std::unique_ptr<BondingAgent>> start(std::string device_path);

    BondingAgent(const BondingAgent&) = delete;
    BondingAgent& operator=(const BondingAgent&) = delete;
    /// Unregisters the agent.
    ~BondingAgent();

private:
    explicit BondingAgent(std::string device_path);
    void register_with_bluez();
    /// Throws org.bluez.Error.Rejected unless BlueZ asks about our device.
    void accept_only_our_device(const sdbus::ObjectPath& device) const;

    Bus bus_;
    std::string path_;
    std::string device_path_;
    std::string bluez_;  // the unique name that owned org.bluez when we registered
    std::unique_ptr<sdbus::IObject> object_;
    bool registered_ = false;
};

}  // namespace ble::bluez
