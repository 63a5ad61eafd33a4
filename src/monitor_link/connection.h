#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "monitor_link/adapter.h"
#include "monitor_link/gate.h"

namespace monitor_link {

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

/// Obtains the adapter, passes the pre-connect gate (`pass`) and opens the connection to the
/// monitor `ble_id`: how a link to a monitor of any protocol begins.
std::expected<ConnectionGuard, std::string> connect_gated(Link& link, std::string_view ble_id, GatePass pass,
                                                          const ConnectSteps& steps);

/// "12" for 12000 ms, "0.05" for 50 ms: the seconds shown in texts.
std::string seconds_text(std::chrono::milliseconds duration);

}  // namespace monitor_link
