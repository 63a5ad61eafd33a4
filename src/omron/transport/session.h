#pragma once

// An authenticated session with a monitor of the maker's protocol: its unlock channel, the
// authentication with the pairing key, and the end of transmission on every way out.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "ble/central.h"
#include "monitor_link/connection.h"
#include "omron/protocol/pairing_key.h"

namespace omron {

/// A connected Omron monitor with its notifications subscribed, and the characteristic
/// that carries the unlock messages.
struct UnlockChannel {
    monitor_link::ConnectionGuard connection;
    ble::Characteristic unlock;
};

/// On an open connection: checks for the Omron service, subscribes to the monitor's
/// notifications and selects the unlock characteristic, reported as `unlock_state`; every
/// failure disconnects.
std::expected<UnlockChannel, std::string> open_unlock_channel(monitor_link::Link& link,
                                                              monitor_link::ConnectionGuard connection,
                                                              std::string_view event, std::string_view unlock_state);

/// An authenticated connection to a monitor. On every way out it ends the transmission (a
/// monitor left mid-transmission refuses the next start) and disconnects.
class MonitorSession {
public:
    MonitorSession(monitor_link::Link& link, monitor_link::PeripheralPtr peripheral)
        : link_(&link), peripheral_(std::move(peripheral)) {}
    MonitorSession(MonitorSession&& other) noexcept = default;
    MonitorSession& operator=(MonitorSession&&) = delete;
    MonitorSession(const MonitorSession&) = delete;
    MonitorSession& operator=(const MonitorSession&) = delete;
    ~MonitorSession();

    ble::Peripheral& peripheral() const { return *peripheral_; }

private:
    monitor_link::Link* link_;
    monitor_link::PeripheralPtr peripheral_;  // null once moved from
};

/// Gates, connects and authenticates with `key`: the session for the monitor `ble_id`.
/// `on_connected` runs once the link is up and subscribed, before the unlock.
std::expected<MonitorSession, std::string> connect_and_unlock(monitor_link::Link& link, std::string_view ble_id,
                                                              const protocol::PairingKey& key,
                                                              const std::function<void()>& on_connected = {});

}  // namespace omron
