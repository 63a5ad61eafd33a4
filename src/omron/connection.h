#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "omron/adapter.h"
#include "omron/protocol/hex.h"

namespace omron {

/// An open, authenticated connection to the monitor `ble_id`. The caller owns it and
/// must disconnect it. `on_connected` runs once the link is up, before discovery and unlock.
std::expected<PeripheralPtr, std::string> connect_and_unlock(Link& link, std::string_view ble_id,
                                                             const protocol::PairingKey& key,
                                                             const std::function<void()>& on_connected = {});

std::expected<void, std::string> connect_peripheral_with_timeout(Link& link, ble::Peripheral& peripheral,
                                                                 std::string_view context,
                                                                 std::chrono::milliseconds timeout);

/// Disconnects and waits until the link reports it down; never fails, only reports.
void disconnect_and_wait_for_settle(Link& link, ble::Peripheral& peripheral, std::string_view context);

/// A plain awaited disconnect whose result is ignored.
void disconnect_quietly(Link& link, ble::Peripheral& peripheral);

/// Disconnects a connected peripheral when it goes out of scope, unless released.
class ConnectionGuard {
public:
    ConnectionGuard(Link& link, PeripheralPtr peripheral) : link_(link), peripheral_(std::move(peripheral)) {}
    ~ConnectionGuard() {
        if (peripheral_) disconnect_quietly(link_, *peripheral_);
    }
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    ble::Peripheral& operator*() const { return *peripheral_; }
    ble::Peripheral* operator->() const { return peripheral_.get(); }
    /// Hands the open connection to the caller.
    PeripheralPtr release() { return std::move(peripheral_); }

private:
    Link& link_;
    PeripheralPtr peripheral_;
};

/// "12" for 12000 ms, "0.05" for 50 ms: the seconds shown in texts.
std::string seconds_text(std::chrono::milliseconds duration);

}  // namespace omron
