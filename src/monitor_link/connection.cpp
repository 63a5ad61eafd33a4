#include "omron/link/connection.h"

#include <thread>

#include <fmt/format.h>

#include "omron/diagnostics/property_names.h"
#include "omron/diagnostics/service_log.h"
#include "omron/link/characteristics.h"
#include "omron/link/gate.h"
#include "omron/link/link.h"
#include "omron/link/transport.h"
#include "omron/protocol/frames.h"
#include "omron/protocol/unlock_messages.h"

namespace omron {
namespace {

std::int64_t elapsed_ms(ble::Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(ble::Clock::now() - since).count();
}

}  // namespace

std::string seconds_text(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0) return fmt::format("{}", duration.count() / 1000);
    return fmt::format("{}", static_cast<double>(duration.count()) / 1000.0);
}

MonitorSession::~MonitorSession() {
    if (!peripheral_) return;
    (void)send_command_and_receive(*link_, *peripheral_, protocol::kEndTransmission,
                                   link_->timings().end_transmission_wait);
    disconnect_quietly(*link_, *peripheral_);
}

std::expected<ConnectionGuard, std::string> open_connection(Link& link, std::string_view ble_id,
                                                            PeripheralPtr peripheral, const ConnectSteps& steps) {
    const std::string id_field = steps.lines_name_ble_id ? fmt::format(" ble_id={}", ble_id) : std::string();
    omron_debug(link, fmt::format("{} state=connecting{}", steps.event, id_field));
    if (auto connected =
            connect_peripheral_with_timeout(link, *peripheral, steps.connect_context, link.timings().connect);
        !connected)
        return std::unexpected(fmt::format("{}. {}", connected.error(), steps.advice));

    // A monitor does not advertise while connected, so every failure from here on
    // disconnects rather than leaving the link up until the handle goes.
    ConnectionGuard connection(link, std::move(peripheral));
    ble::Peripheral& device = *connection;
    omron_debug(link, fmt::format("{} state=connected{}", steps.event, id_field));
    if (auto discovered = device.discover_services(); !discovered)
        return std::unexpected(fmt::format("Service discovery failed: {}", discovered.error().message));
    omron_debug(link, fmt::format("{} state=services_discovered", steps.event));
    diagnostics::log_discovered_services(link.debug_log(), device, steps.services_context);
    return connection;
}

std::expected<UnlockChannel, std::string> open_unlock_channel(Link& link, ConnectionGuard connection,
                                                              std::string_view event, std::string_view unlock_state) {
    ble::Peripheral& device = *connection;
    if (!has_omron_service(device))
        return std::unexpected(std::string("Device does not expose the Omron BLE service. Wrong device?"));
    if (auto subscribed = subscribe_notifications(link, device); !subscribed)
        return std::unexpected(subscribed.error());
    std::this_thread::sleep_for(link.timings().subscribe_pause);

    auto unlock = find_unlock_control_char(link, device);
    if (!unlock) return std::unexpected(unlock.error());
    omron_debug(link, fmt::format("{} state={} uuid={} props={}", event, unlock_state, unlock->uuid,
                                  diagnostics::props_text(unlock->properties)));
    return UnlockChannel{std::move(connection), std::move(*unlock)};
}

std::expected<MonitorSession, std::string> connect_and_unlock(Link& link, std::string_view ble_id,
                                                              const protocol::PairingKey& key,
                                                              const std::function<void()>& on_connected) {
    constexpr ConnectSteps steps{
        .event = "connect_and_unlock",
        .lines_name_ble_id = true,
        .connect_context = "connecting",
        .services_context = "connect",
        .advice = "Ensure the device is awake.",
    };
    omron_debug(link, fmt::format("connect_and_unlock state=adapter_init ble_id={}", ble_id));
    auto adapter = get_adapter(link);
    if (!adapter) return std::unexpected(adapter.error());

    omron_debug(link, "connect_and_unlock state=preconnect_scan_gate");
    auto peripheral = find_peripheral_with_gate_reinit_once(link, ble_id, **adapter, GatePass::first);
    if (!peripheral) return std::unexpected(fmt::format("{}. {}", peripheral.error(), steps.advice));
    auto connection = open_connection(link, ble_id, std::move(*peripheral), steps);
    if (!connection) return std::unexpected(connection.error());
    auto channel = open_unlock_channel(link, std::move(*connection), steps.event, "unlock_char_selected");
    if (!channel) return std::unexpected(channel.error());
    ble::Peripheral& device = *channel->connection;
    if (on_connected) on_connected();

    const ble::WriteType type = unlock_write_types(channel->unlock.properties).front();
    omron_debug(link, fmt::format("connect_and_unlock state=authenticate_send type={}", write_type_name(type)));
    auto answer = unlock_write_and_wait(link, device, channel->unlock, protocol::authenticate_message(key),
                                        "authenticate", protocol::kAuthenticated, link.timings().unlock_wait, type);
    if (!answer)
        return std::unexpected(fmt::format("Authentication failed: {}. Try re-pairing the device.", answer.error()));
    omron_debug(link,
                fmt::format("connect_and_unlock state=authenticate_resp payload={}", protocol::bytes_to_hex(*answer)));

    if (!protocol::starts_with(*answer, protocol::kAuthenticated))
        return std::unexpected(fmt::format("Authentication rejected (response: {}). Re-pair the device.",
                                           protocol::bytes_to_list(*answer)));
    omron_debug(link, "connect_and_unlock state=authenticated");
    return MonitorSession(link, channel->connection.release());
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
        if (ble::Clock::now() - noted >= timings.settle_total) {
            omron_debug(link,
                        fmt::format("disconnect settle timeout context={} elapsed_ms={}", context, elapsed_ms(noted)));
            return;
        }
        auto connected = peripheral.is_connected(ble::Clock::now() + timings.settle_poll);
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

void disconnect_quietly(Link& link, ble::Peripheral& peripheral) {
    // The outcome changes nothing for the caller; a stuck link only gets the usual request time.
    (void)peripheral.disconnect(ble::Clock::now() + link.timings().disconnect_request);
}

}  // namespace omron
