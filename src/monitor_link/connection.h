#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "omron/link/adapter.h"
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
    ConnectionGuard(Link& link, PeripheralPtr peripheral) : link_(&link), peripheral_(std::move(peripheral)) {}
    ConnectionGuard(ConnectionGuard&& other) noexcept = default;
    ConnectionGuard& operator=(ConnectionGuard&&) = delete;
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;
    ~ConnectionGuard() {
        if (peripheral_) disconnect_quietly(*link_, *peripheral_);
    }

    ble::Peripheral& operator*() const { return *peripheral_; }
    ble::Peripheral* operator->() const { return peripheral_.get(); }
    /// Hands the open connection to the caller.
    PeripheralPtr release() { return std::move(peripheral_); }

private:
    Link* link_;
    PeripheralPtr peripheral_;  // null once released or moved from
};

/// How a caller's diagnostic lines name the shared connection steps, and the advice its
/// user gets when the gate or the connect fails.
struct ConnectSteps {
    std::string_view event;             // first word of each line
    bool lines_name_ble_id;             // whether "connecting"/"connected" carry the Bluetooth id
    std::string_view connect_context;   // of `connect_peripheral_with_timeout`
    std::string_view services_context;  // of the discovered-services listing
    std::string_view advice;
};

/// Connects to the gated peripheral and discovers its services; a failure after connecting
/// disconnects. Whichever protocol the monitor speaks, this is how a connection begins.
std::expected<ConnectionGuard, std::string> open_connection(Link& link, std::string_view ble_id,
                                                            PeripheralPtr peripheral, const ConnectSteps& steps);

/// A connected Omron monitor with its notifications subscribed, and the characteristic
/// that carries the unlock messages.
struct UnlockChannel {
    ConnectionGuard connection;
    ble::Characteristic unlock;
};

/// On an open connection: checks for the Omron service, subscribes to the monitor's
/// notifications and selects the unlock characteristic, reported as `unlock_state`; every
/// failure disconnects.
std::expected<UnlockChannel, std::string> open_unlock_channel(Link& link, ConnectionGuard connection,
                                                              std::string_view event, std::string_view unlock_state);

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
/// `on_connected` runs once the link is up and subscribed, before the unlock.
std::expected<MonitorSession, std::string> connect_and_unlock(Link& link, std::string_view ble_id,
                                                              const protocol::PairingKey& key,
                                                              const std::function<void()>& on_connected = {});

/// "12" for 12000 ms, "0.05" for 50 ms: the seconds shown in texts.
std::string seconds_text(std::chrono::milliseconds duration);

}  // namespace omron
