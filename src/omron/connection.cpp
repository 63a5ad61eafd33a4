/*
 * Finds, connects and unlocks a Bluetooth LE monitor, and takes the link down again.
 * connect_and_unlock runs a fixed sequence: adapter, gate, connect, service discovery,
 * subscription, authentication; a failed step ends it. Once connected, a ConnectionGuard owns the
 * way out, so a later failure disconnects and only an authenticated link is released to the
 * caller. The waits come from the link's Timings, and progress goes to omron_debug.
 * disconnect_and_wait_for_settle is for callers that need to wait until the link is reported down.
 */
#include "omron/connection.h"

#include <thread>

#include <fmt/format.h>

#include "omron/characteristics.h"
#include "omron/diagnostics/property_names.h"
#include "omron/diagnostics/service_log.h"
#include "omron/gate.h"
#include "omron/link.h"
#include "omron/protocol/unlock_messages.h"
#include "omron/transport.h"

namespace omron {
namespace {

std::int64_t elapsed_ms(ble::Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(ble::Clock::now() - since).count();
}

/// The gate, repeated once on a new adapter when the adapter's event stream died.
std::expected<PeripheralPtr, std::string> gate_with_one_reinit(Link& link, std::string_view ble_id,
                                                               AdapterPtr adapter) {
    auto found = find_peripheral_with_gate(link, ble_id, *adapter, false);
    // Only the marker for a dead event stream earns a second try; other gate errors go straight to
    // the final check. There is no loop, so a second death of the stream is returned as an
    // ordinary failure.
    if (!found && found.error().find(kEventReceiverDied) != std::string::npos) {
        auto fresh = reinitialize_adapter_for_reconnect(link, "event_receiver_died");
        if (!fresh) return std::unexpected(fresh.error());
        adapter = std::move(*fresh);
        found = find_peripheral_with_gate(link, ble_id, *adapter, false);
    }
    if (!found) return std::unexpected(found.error() + ". Ensure the device is awake.");
    return found;
}

}  // namespace

std::string seconds_text(std::chrono::milliseconds duration) {
    // Whole seconds take integer division and print no decimals; other values go through a double,
    // so 1500 ms gives "1.5".
    if (duration.count() % 1000 == 0) return fmt::format("{}", duration.count() / 1000);
    return fmt::format("{}", static_cast<double>(duration.count()) / 1000.0);
}

std::expected<PeripheralPtr, std::string> connect_and_unlock(Link& link, std::string_view ble_id,
                                                             const protocol::PairingKey& key,
                                                             const std::function<void()>& on_connected) {
    const Timings& timings = link.timings();
    omron_debug(link, fmt::format("connect_and_unlock state=adapter_init ble_id={}", ble_id));
    auto adapter = get_adapter(link);
    if (!adapter) return std::unexpected(adapter.error());

    omron_debug(link, "connect_and_unlock state=preconnect_scan_gate");
    auto peripheral = gate_with_one_reinit(link, ble_id, std::move(*adapter));
    if (!peripheral) return std::unexpected(peripheral.error());
    ble::Peripheral& device = **peripheral;

    omron_debug(link, fmt::format("connect_and_unlock state=connecting ble_id={}", ble_id));
    if (auto connected = connect_peripheral_with_timeout(link, device, "connecting", timings.connect); !connected)
        return std::unexpected(connected.error() + ". Ensure the device is awake.");

    // A monitor does not advertise while connected, so every failure from here on
    // disconnects rather than leaving the link up until the handle goes.
    ConnectionGuard connection(link, *peripheral);
    omron_debug(link, fmt::format("connect_and_unlock state=connected ble_id={}", ble_id));
    // The callback runs with the guard already in place, so an exception unwinding from it still
    // disconnects.
    if (on_connected) on_connected();
    if (auto discovered = device.discover_services(); !discovered)
        return std::unexpected(fmt::format("Service discovery failed: {}", discovered.error().message));
    omron_debug(link, "connect_and_unlock state=services_discovered");
    diagnostics::log_discovered_services(link.debug_log(), device, "connect");

    // Checked after discovery, which supplies the services to look at, and before anything is
    // written to what may be a different kind of device.
    if (!has_omron_service(device))
        return std::unexpected(std::string("Device does not expose the Omron BLE service. Wrong device?"));
    // The subscription comes before the authenticate message because a peripheral sends
    // notifications only to a subscribed client; one due earlier would be lost.
    if (auto subscribed = subscribe_notifications(link, device); !subscribed)
        return std::unexpected(subscribed.error());
    std::this_thread::sleep_for(timings.subscribe_pause);

    auto unlock = find_unlock_control_char(link, device);
    if (!unlock) return std::unexpected(unlock.error());
    omron_debug(link, fmt::format("connect_and_unlock state=unlock_char_selected uuid={} props={}", unlock->uuid,
                                  diagnostics::props_text(unlock->properties)));

    // Only the first write type is used; a failure with it is not repeated with another.
    const ble::WriteType type = unlock_write_types(unlock->properties).front();
    omron_debug(link, fmt::format("connect_and_unlock state=authenticate_send type={}", write_type_name(type)));
    auto answer = unlock_write_and_wait(link, device, *unlock, protocol::authenticate_message(key), "authenticate",
                                        protocol::kAuthenticated, timings.unlock_wait, type);
    if (!answer)
        return std::unexpected(fmt::format("Authentication failed: {}. Try re-pairing the device.", answer.error()));
    omron_debug(link,
                fmt::format("connect_and_unlock state=authenticate_resp payload={}", protocol::bytes_to_hex(*answer)));

    // Receiving an answer is not enough: it must begin with kAuthenticated. Any other answer
    // returns from here, and the guard disconnects.
    if (!protocol::starts_with(*answer, protocol::kAuthenticated))
        return std::unexpected(fmt::format("Authentication rejected (response: {}). Re-pair the device.",
                                           protocol::bytes_to_list(*answer)));
    omron_debug(link, "connect_and_unlock state=authenticated");
    // Releasing empties the guard, so its destructor finds no handle and leaves the link up; from
    // here the caller has to disconnect.
    return connection.release();
}

std::expected<void, std::string> connect_peripheral_with_timeout(Link& link, ble::Peripheral& peripheral,
                                                                 std::string_view context,
                                                                 std::chrono::milliseconds timeout) {
    const std::string secs = seconds_text(timeout);
    omron_debug(link, fmt::format("connect start context={} timeout_secs={}", context, secs));
    auto connected = peripheral.connect(ble::Clock::now() + timeout);
    if (connected) {
        omron_debug(link, fmt::format("connect success context={}", context));
        return {};
    }
    // A timeout gets its own leading marker. With 12000 ms and the context "connecting" the text
    // is "CONNECT_TIMEOUT: timed out after 12s while connecting", which classify_ble_error maps to
    // connect_timeout through the words "connect" and "timeout".
    if (connected.error().timed_out) {
        omron_debug(link, fmt::format("connect timeout context={} timeout_secs={}", context, secs));
        return std::unexpected(fmt::format("CONNECT_TIMEOUT: timed out after {}s while {}", secs, context));
    }
    omron_debug(link, fmt::format("connect error context={} error={}", context, connected.error().message));
    return std::unexpected(fmt::format("Failed to connect to device: {}", connected.error().message));
}

void disconnect_and_wait_for_settle(Link& link, ble::Peripheral& peripheral, std::string_view context) {
    const Timings& timings = link.timings();
    omron_debug(link, fmt::format("disconnect start context={}", context));
    // A request that failed or timed out ends the function at once; the settle wait makes sense
    // only after a completed request.
    if (auto done = peripheral.disconnect(ble::Clock::now() + timings.disconnect_request); !done) {
        if (done.error().timed_out)
            omron_debug(link, fmt::format("disconnect call timeout context={} timeout_secs={}", context,
                                          seconds_text(timings.disconnect_request)));
        else
            omron_debug(link, fmt::format("disconnect error context={} error={}", context, done.error().message));
        return;
    }
    omron_debug(link, fmt::format("disconnect request completed context={}", context));

    const auto noted = ble::Clock::now();
    while (true) {
        // The limit is tested only between polls, so the function can overrun settle_total by
        // about one settle_poll plus one settle_pause.
        if (ble::Clock::now() - noted >= timings.settle_total) {
            omron_debug(link,
                        fmt::format("disconnect settle timeout context={} elapsed_ms={}", context, elapsed_ms(noted)));
            return;
        }
        auto connected = peripheral.is_connected(ble::Clock::now() + timings.settle_poll);
        // An unknown state is not polled again: a timeout or error here ends the wait without
        // confirming that the link is down.
        if (!connected) {
            if (connected.error().timed_out)
                omron_debug(link, fmt::format("disconnect settle poll timeout context={} elapsed_ms={}", context,
                                              elapsed_ms(noted)));
            else
                omron_debug(link, fmt::format("disconnect settle state_unknown context={} error={}", context,
                                              connected.error().message));
            return;
        }
        if (!*connected) {
            omron_debug(link, fmt::format("disconnect settled context={} elapsed_ms={}", context, elapsed_ms(noted)));
            return;
        }
        std::this_thread::sleep_for(timings.settle_pause);
    }
}

// Serves the ConnectionGuard destructor, which has nobody to return an error to; unlike
// disconnect_and_wait_for_settle it does not poll for the link going down.
void disconnect_quietly(Link& link, ble::Peripheral& peripheral) {
    // The outcome changes nothing for the caller; a stuck link only gets the usual request time.
    (void)peripheral.disconnect(ble::Clock::now() + link.timings().disconnect_request);
}

}  // namespace omron
