#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "omron/adapter.h"
#include "omron/protocol/hex.h"

namespace omron {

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

/// An authenticated connection to a monitor. On every way out it ends the transmission (a
/// monitor left mid-transmission refuses the next start) and disconnects.
class MonitorSession {
public:
    MonitorSession(Link& link, PeripheralPtr peripheral) : link_(&link), peripheral_(std::move(peripheral)) {}
    MonitorSession(MonitorSession&& other) noexcept = default;
    MonitorSession& operator=(MonitorSession&&) = delete;
    MonitorSession(const MonitorSession&) = delete;
    MonitorSession& operator=(const MonitorSession&) = delete;
    ~MonitorSession();

    ble::Peripheral& peripheral() const { return *peripheral_; }

private:
    Link* link_;
    PeripheralPtr peripheral_;  // null once moved from
};

/// Gates, connects and authenticates with `key`: the session for the monitor `ble_id`.
std::expected<MonitorSession, std::string> connect_and_unlock(Link& link, std::string_view ble_id,
                                                              const protocol::PairingKey& key);

/// "12" for 12000 ms, "0.05" for 50 ms: the seconds shown in texts.
std::string seconds_text(std::chrono::milliseconds duration);

}  // namespace omron
