/*
 * Takes a monitor from adapter to discovered services, and takes the link down again.
 * `connect_gated` obtains the adapter and passes the gate, then hands the peripheral to
 * `open_connection`, which connects with a deadline, puts the link under a ConnectionGuard and
 * discovers services. Errors travel back as texts for the user, while each step also writes a
 * diagnostic line. Closing comes in two forms: a plain request, and one that polls until the link
 * is down.
 */
#include "monitor_link/connection.h"

#include <thread>

#include <fmt/format.h>

#include "monitor_link/diagnostics/service_log.h"
#include "monitor_link/gate.h"
#include "monitor_link/link.h"

namespace monitor_link {
namespace {

std::int64_t elapsed_ms(ble::Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(ble::Clock::now() - since).count();
}

}  // namespace

// Whole seconds print without a fraction: 12000 ms gives "12", while 1500 ms leaves a remainder of
// 500 and is divided as a double to give "1.5".
std::string seconds_text(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0) return fmt::format("{}", duration.count() / 1000);
    return fmt::format("{}", static_cast<double>(duration.count()) / 1000.0);
}

std::expected<ConnectionGuard, std::string> open_connection(Link& link, std::string_view ble_id,
                                                            PeripheralPtr peripheral, const ConnectSteps& steps) {
    // The field brings its own leading space, so lines without the id end cleanly after the state.
    const std::string id_field = steps.lines_name_ble_id ? fmt::format(" ble_id={}", ble_id) : std::string();
    link_debug(link, fmt::format("{} state=connecting{}", steps.event, id_field));
    if (auto connected =
            connect_peripheral_with_timeout(link, *peripheral, steps.connect_context, link.timings().connect);
        !connected)
        return std::unexpected(fmt::format("{}. {}", connected.error(), steps.advice));

    // A monitor does not advertise while connected, so every failure from here on
    // disconnects rather than leaving the link up until the handle goes.
    ConnectionGuard connection(link, std::move(peripheral));
    ble::Peripheral& device = *connection;
    link_debug(link, fmt::format("{} state=connected{}", steps.event, id_field));
    // Returning here destroys `connection`, whose destructor sends the disconnect.
    if (auto discovered = device.discover_services(); !discovered)
        return std::unexpected(fmt::format("Service discovery failed: {}", discovered.error().message));
    link_debug(link, fmt::format("{} state=services_discovered", steps.event));
    diagnostics::log_discovered_services(link.debug_log(), device, steps.services_context);
    // The guard is moved into the result, which leaves the local one null, so its destructor does
    // not disconnect the link being handed over.
    return connection;
}

std::expected<ConnectionGuard, std::string> connect_gated(Link& link, std::string_view ble_id, GatePass pass,
                                                          const ConnectSteps& steps) {
    link_debug(link, fmt::format("{} state=adapter_init ble_id={}", steps.event, ble_id));
    auto adapter = get_adapter(link);
    if (!adapter) return std::unexpected(adapter.error());
    link_debug(link, fmt::format("{} state=preconnect_scan_gate", steps.event));
    // The gate supplies the peripheral to connect to, so it has to succeed before
    // `open_connection` can start.
    auto peripheral = find_peripheral_with_gate_reinit_once(link, ble_id, **adapter, pass);
    // Advice is added to gate errors here and to connect errors in `open_connection`; adapter and
    // discovery errors go back without it.
    if (!peripheral) return std::unexpected(fmt::format("{}. {}", peripheral.error(), steps.advice));
    return open_connection(link, ble_id, std::move(*peripheral), steps);
}

std::expected<void, std::string> connect_peripheral_with_timeout(Link& link, ble::Peripheral& peripheral,
                                                                 std::string_view context,
                                                                 std::chrono::milliseconds timeout) {
    const std::string secs = seconds_text(timeout);
    link_debug(link, fmt::format("connect start context={} timeout_secs={}", context, secs));
    // The peripheral takes a point in time, not a length, so the timeout is added to the current
    // clock just before the call.
    auto connected = peripheral.connect(ble::Clock::now() + timeout);
    if (connected) {
        link_debug(link, fmt::format("connect success context={}", context));
        return {};
    }
    if (connected.error().timed_out) {
        link_debug(link, fmt::format("connect timeout context={} timeout_secs={}", context, secs));
        // A timeout gets its own "CONNECT_TIMEOUT:" prefix, which sets it apart from other connect
        // failures in the returned text.
        return std::unexpected(fmt::format("CONNECT_TIMEOUT: timed out after {}s while {}", secs, context));
    }
    link_debug(link, fmt::format("connect error context={} error={}", context, connected.error().message));
    return std::unexpected(fmt::format("Failed to connect to device: {}", connected.error().message));
}

// Works in two phases: a disconnect request with its own deadline, then polling until the link is
// down, the settle time is used up or a poll fails. It blocks the calling thread throughout.
void disconnect_and_wait_for_settle(Link& link, ble::Peripheral& peripheral, std::string_view context) {
    const Timings& timings = link.timings();
    link_debug(link, fmt::format("disconnect start context={}", context));
    if (auto done = peripheral.disconnect(ble::Clock::now() + timings.disconnect_request); !done) {
        if (done.error().timed_out)
            link_debug(link, fmt::format("disconnect call timeout context={} timeout_secs={}", context,
                                         seconds_text(timings.disconnect_request)));
        else
            link_debug(link, fmt::format("disconnect error context={} error={}", context, done.error().message));
        // Without a completed request there is nothing to wait for, so the settle phase is
        // skipped.
        return;
    }
    link_debug(link, fmt::format("disconnect request completed context={}", context));

    // The settle time counts from the completed request, so a slow request does not shorten it.
    const auto noted = ble::Clock::now();
    while (true) {
        // The limit is tested only between polls. With a total of 1000 ms, a poll begun at 990 ms
        // still runs to its own deadline, so the wait can exceed the total by about one poll and
        // one pause.
        if (ble::Clock::now() - noted >= timings.settle_total) {
            link_debug(link,
                       fmt::format("disconnect settle timeout context={} elapsed_ms={}", context, elapsed_ms(noted)));
            return;
        }
        auto connected = peripheral.is_connected(ble::Clock::now() + timings.settle_poll);
        // A failed poll leaves the state unknown and ends the wait at once; it is not retried.
        if (!connected) {
            if (connected.error().timed_out)
                link_debug(link, fmt::format("disconnect settle poll timeout context={} elapsed_ms={}", context,
                                             elapsed_ms(noted)));
            else
                link_debug(link, fmt::format("disconnect settle state_unknown context={} error={}", context,
                                             connected.error().message));
            return;
        }
        if (!*connected) {
            link_debug(link, fmt::format("disconnect settled context={} elapsed_ms={}", context, elapsed_ms(noted)));
            return;
        }
        // Pauses between polls so that a link still up is not queried in a tight loop.
        std::this_thread::sleep_for(timings.settle_pause);
    }
}

void disconnect_quietly(Link& link, ble::Peripheral& peripheral) {
    // The outcome changes nothing for the caller; a stuck link only gets the usual request time.
    (void)peripheral.disconnect(ble::Clock::now() + link.timings().disconnect_request);
}

}  // namespace monitor_link
