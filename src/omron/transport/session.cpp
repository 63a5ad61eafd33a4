/*
 * Brings a monitor from its Bluetooth id to an authenticated session and ends that session in
 * order. Control runs from connect_and_unlock through the gated connect to open_unlock_channel,
 * then to one unlock exchange that carries the key. Ownership of the connection travels the same
 * way: a ConnectionGuard holds it until authentication succeeds, then a MonitorSession takes the
 * peripheral over. The link must outlive the session, which keeps only a pointer to it.
 */
#include "omron/transport/session.h"

#include <thread>

#include <fmt/format.h>

#include "monitor_link/characteristics.h"
#include "monitor_link/diagnostics/property_names.h"
#include "monitor_link/link.h"
#include "omron/protocol/frames.h"
#include "omron/protocol/unlock_messages.h"
#include "omron/transport/omron_service.h"
#include "omron/transport/transport.h"
#include "util/hex.h"

namespace omron {

using monitor_link::disconnect_quietly;

using monitor_link::ConnectionGuard;
using monitor_link::Link;
using monitor_link::link_debug;
using monitor_link::write_type_name;

MonitorSession::~MonitorSession() {
    // A moved-from session holds no peripheral, so only the last owner ends the transmission and
    // disconnects.
    if (!peripheral_) return;
    (void)send_command_and_receive(*link_, *peripheral_, protocol::kEndTransmission,
                                   link_->timings().end_transmission_wait);
    // Comes after the end of transmission, which needs the connection still up. That command's
    // result is dropped, so an error there does not stop the disconnect.
    disconnect_quietly(*link_, *peripheral_);
}

std::expected<UnlockChannel, std::string> open_unlock_channel(Link& link, ConnectionGuard connection,
                                                              std::string_view event, std::string_view unlock_state) {
    ble::Peripheral& device = *connection;
    if (!has_omron_service(device))
        return std::unexpected(std::string("Device does not expose the Omron BLE service. Wrong device?"));
    // Notifications have to be on before an unlock message is written, since the answer arrives as
    // one.
    if (auto subscribed = subscribe_notifications(link, device); !subscribed)
        return std::unexpected(subscribed.error());
    std::this_thread::sleep_for(link.timings().subscribe_pause);

    auto unlock = find_unlock_control_char(link, device);
    if (!unlock) return std::unexpected(unlock.error());
    link_debug(link, fmt::format("{} state={} uuid={} props={}", event, unlock_state, unlock->uuid,
                                 monitor_link::diagnostics::props_text(unlock->properties)));
    return UnlockChannel{std::move(connection), std::move(*unlock)};
}

std::expected<MonitorSession, std::string> connect_and_unlock(Link& link, std::string_view ble_id,
                                                              const protocol::PairingKey& key,
                                                              const std::function<void()>& on_connected) {
    constexpr monitor_link::ConnectSteps steps{
        .event = "connect_and_unlock",
        .lines_name_ble_id = true,
        .connect_context = "connecting",
        .services_context = "connect",
        .advice = "Ensure the device is awake.",
    };
    auto connection = monitor_link::connect_gated(link, ble_id, monitor_link::GatePass::first, steps);
    if (!connection) return std::unexpected(connection.error());
    auto channel = open_unlock_channel(link, std::move(*connection), steps.event, "unlock_char_selected");
    if (!channel) return std::unexpected(channel.error());
    ble::Peripheral& device = *channel->connection;
    if (on_connected) on_connected();

    // front() relies on unlock_write_types never returning an empty list. Only the first type is
    // tried here, with no fallback to the next.
    const ble::WriteType type = unlock_write_types(channel->unlock.properties).front();
    link_debug(link, fmt::format("connect_and_unlock state=authenticate_send type={}", write_type_name(type)));
    auto answer = unlock_write_and_wait(link, device, channel->unlock, protocol::authenticate_message(key),
                                        "authenticate", protocol::kAuthenticated, link.timings().unlock_wait, type);
    if (!answer)
        return std::unexpected(fmt::format("Authentication failed: {}. Try re-pairing the device.", answer.error()));
    link_debug(link, fmt::format("connect_and_unlock state=authenticate_resp payload={}", util::bytes_to_hex(*answer)));

    // unlock_write_and_wait hands back the first answer that is long enough, so the prefix still
    // has to be checked: a refusal of the same length ends here.
    if (!protocol::starts_with(*answer, protocol::kAuthenticated))
        return std::unexpected(
            fmt::format("Authentication rejected (response: {}). Re-pair the device.", util::bytes_to_list(*answer)));
    link_debug(link, "connect_and_unlock state=authenticated");
    // release() takes the peripheral out of the guard, so from here the session's destructor
    // disconnects. A failure after connecting but before this point leaves it with the guard, and
    // no end of transmission is sent.
    return MonitorSession(link, channel->connection.release());
}

}  // namespace omron
