#pragma once

#include <sys/types.h>
#include <memory>
#include <string>

namespace ble::bluez::testing {

/// A dbus-daemon of its own, killed on destruction; stands in for the system bus.
class PrivateBus {
public:
    /// Who may call BlueZ's name on the bus.
    enum class Policy { open, bluez_denied };

    /// None when no daemon could be started; `why_not` then says why.
    static std::unique_ptr<PrivateBus> start(std::string& why_not, Policy policy = Policy::open);

    PrivateBus(std::string address, pid_t pid) : address_(std::move(address)), pid_(pid) {}
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus() { stop(); }

    const std::string& address() const { return address_; }
    /// Kills the daemon, dropping every connection to it.
    void stop();

private:
    std::string address_;
    pid_t pid_;
};

}  // namespace ble::bluez::testing
