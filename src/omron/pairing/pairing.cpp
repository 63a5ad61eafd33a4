/*
 * Pairs a monitor over Bluetooth LE in two calls: connect_for_pairing yields a guarded connection,
 * and pair_connected takes ownership of it and does the rest. The steps run in a fixed order: open
 * the unlock channel, enter pairing mode, bond, program the key, disconnect, store the record. A
 * failing step ends the sequence with its error, and the record is written only after the monitor
 * has accepted the key. The guard owns the connection until it is released, which happens only
 * where the code has disconnected or is about to.
 */
#include "omron/pairing/pairing.h"

#include <chrono>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "monitor_link/adapter.h"
#include "monitor_link/characteristics.h"
#include "monitor_link/connection.h"
#include "monitor_link/gate.h"
#include "monitor_link/link.h"
#include "omron/protocol/advertised_name.h"
#include "omron/protocol/pairing_key.h"
#include "omron/protocol/unlock_messages.h"
#include "omron/transport/omron_service.h"
#include "omron/transport/session.h"
#include "omron/transport/transport.h"
#include "util/hex.h"

namespace omron {

using monitor_link::ConnectionGuard;
using monitor_link::ConnectSteps;
using monitor_link::disconnect_and_wait_for_settle;
using monitor_link::disconnect_quietly;
using monitor_link::Link;
using monitor_link::link_debug;
using monitor_link::Timings;
using monitor_link::write_type_name;
namespace {

constexpr std::string_view kPairingHint =
    "For BP786N / BLEsmart: press and hold the Bluetooth/transfer button for about 3-5 seconds until '-P-' "
    "flashes, then retry within 2 minutes. Confirm it is broadcasting pairing mode by scanning and seeing a "
    "BLEsmart_* device while '-P-' is flashing.";

// Despite the shared name, this is advice for the user; protocol::kNotInPairingMode is the answer
// prefix that leads to it.
constexpr std::string_view kNotInPairingMode =
    "Device returned 0x82 0x0f, which means it is not in pairing/programming mode. If a macOS Bluetooth popup "
    "appeared, click Continue first, then retry. Otherwise press and hold the Bluetooth/transfer button until "
    "'-P-' flashes, then retry within 2 minutes.";

// Counts rounds, not writes: each round goes through the write types in turn, so two types make up
// to 20 writes.
constexpr int kEnterPairingAttempts = 10;

// Adds the full stop itself, so the error text should come without one.
std::string with_hint(std::string_view error) { return fmt::format("{}. {}", error, kPairingHint); }

constexpr ConnectSteps kPairSteps{
    .event = "pair",
    .lines_name_ble_id = false,
    .connect_context = "connecting during pairing",
    .services_context = "pair",
    .advice = kPairingHint,
};

/// Writes the enter-pairing message until the monitor answers 82 00, or explains why not.
std::expected<void, std::string> enter_pairing_mode(Link& link, ble::Peripheral& peripheral,
                                                    const ble::Characteristic& control,
                                                    const std::vector<ble::WriteType>& types) {
    const Timings& timings = link.timings();
    const auto message = protocol::enter_pairing_message();
    const auto start = std::chrono::steady_clock::now();
    std::string last_result;
    // Stays set once seen. If one attempt is answered with not in pairing mode and the last one
    // fails with an error, the user still gets the more specific advice.
    bool not_in_mode_seen = false;

    for (int attempt = 1; attempt <= kEnterPairingAttempts; ++attempt) {
        for (std::size_t variant = 0; variant < types.size(); ++variant) {
            const std::string_view type = write_type_name(types[variant]);
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            link_debug(link, fmt::format("pair state=enter_pairing attempt={} variant={} control_uuid={} type={} "
                                         "t={}ms",
                                         attempt, variant + 1, control.uuid, type, elapsed.count()));
            // The answer may differ from the expected prefix, so three cases follow: an error, the
            // expected prefix, or another response. Only the expected prefix ends the loop early;
            // the other two are kept in last_result for the final message.
            auto answer = unlock_write_and_wait(link, peripheral, control, message, "enter_pairing",
                                                protocol::kPairingModeEntered, timings.unlock_wait, types[variant]);
            if (!answer) {
                link_debug(link, fmt::format("pair state=enter_pairing_error attempt={} type={} error={}", attempt,
                                             type, answer.error()));
                last_result = fmt::format("type={}, {}", type, answer.error());
            } else if (protocol::starts_with(*answer, protocol::kPairingModeEntered)) {
                link_debug(link, fmt::format("pair state=enter_pairing_ok attempt={} type={} response={}", attempt,
                                             type, util::bytes_to_hex(*answer)));
                return {};
            } else {
                const bool not_in_mode = protocol::starts_with(*answer, protocol::kNotInPairingMode);
                not_in_mode_seen = not_in_mode_seen || not_in_mode;
                link_debug(link, fmt::format("pair state={} attempt={} type={} response={}",
                                             not_in_mode ? "enter_pairing_not_in_mode" : "enter_pairing_unexpected",
                                             attempt, type, util::bytes_to_hex(*answer)));
                last_result = fmt::format("type={}, response bytes: {}", type, util::bytes_to_hex(*answer));
            }
            // Runs after each write that did not succeed, including the last. With two write
            // types, variant 0 is followed by the type pause and variant 1 by the attempt pause.
            std::this_thread::sleep_for(variant + 1 < types.size() ? timings.enter_pairing_type_pause
                                                                   : timings.enter_pairing_attempt_pause);
        }
    }

    // Only failure disconnects; after success the caller goes on to bond over the same connection.
    // The caller must therefore release its guard when this method returns an error.
    disconnect_and_wait_for_settle(link, peripheral, "pairing_mode_rejected");
    if (not_in_mode_seen) {
        link_debug(link, fmt::format("pair state=enter_pairing_not_in_mode_exhausted last_result={}", last_result));
        return std::unexpected(fmt::format("{} Last result: {}", kNotInPairingMode, last_result));
    }
    link_debug(link, fmt::format("pair state=enter_pairing_failed last_result={}", last_result));
    return std::unexpected(fmt::format("{} Last result: {}", kPairingHint, last_result));
}

}  // namespace

// Whether the monitor has the Omron service is not settled here; pair_connected finds out when it
// opens the unlock channel.
std::expected<ConnectionGuard, std::string> connect_for_pairing(Link& link, std::string_view ble_id) {
    return monitor_link::connect_gated(link, ble_id, monitor_link::GatePass::after_reinit, kPairSteps);
}

std::expected<monitor_store::PairResult, std::string> pair_connected(Link& link,
                                                                     const monitor_store::PairRequest& request,
                                                                     const protocol::PairingKey& key,
                                                                     ConnectionGuard connection) {
    // The guard moves into the channel, so from here on the connection is reached through
    // channel->connection. The references below point into channel, which has to outlive their
    // use.
    auto channel = open_unlock_channel(link, std::move(connection), kPairSteps.event, "control_char_selected");
    if (!channel) return std::unexpected(channel.error());
    ConnectionGuard& opened = channel->connection;
    ble::Peripheral& peripheral = *opened;
    const ble::Characteristic& control = channel->unlock;

    // With an empty list enter_pairing_mode makes no write and returns an error, so types.front()
    // further down is reached only when there is at least one type.
    const auto types = unlock_write_types(control.properties);
    std::vector<std::string_view> type_names;
    type_names.reserve(types.size());
    for (ble::WriteType type : types) type_names.push_back(write_type_name(type));
    link_debug(link, fmt::format("pair state=enter_pairing_write_types {}", fmt::join(type_names, ",")));

    if (auto entered = enter_pairing_mode(link, peripheral, control, types); !entered) {
        (void)opened.release();  // already disconnected, with settling
        return std::unexpected(entered.error());
    }

    // The monitor takes its key only over an encrypted link.
    link_debug(link, "pair state=bond");
    // bond takes a point in time, not a duration, so the deadline is worked out at the call.
    if (auto bonded = peripheral.bond(std::chrono::steady_clock::now() + link.timings().bond); !bonded)
        return std::unexpected(with_hint(fmt::format("Bonding with the device failed: {}", bonded.error().message)));

    link_debug(link, "pair state=program_key_send");
    // The key is sent once, with the first write type and without a retry. An error here means the
    // exchange itself failed, while an answer with another prefix is reported below as a
    // rejection.
    auto answer = unlock_write_and_wait(link, peripheral, control, protocol::program_key_message(key), "program_key",
                                        protocol::kProgramKeyAccepted, link.timings().unlock_wait, types.front());
    if (!answer) return std::unexpected(fmt::format("Key programming failed: {}", answer.error()));
    link_debug(link, fmt::format("pair state=program_key_resp payload={}", util::bytes_to_hex(*answer)));
    if (!protocol::starts_with(*answer, protocol::kProgramKeyAccepted))
        return std::unexpected(
            fmt::format("Device rejected pairing key (response: {}). Try again.", util::bytes_to_list(*answer)));

    std::this_thread::sleep_for(link.timings().key_accepted_pause);
    // Releasing the guard leaves the disconnect to this call. It comes before the database write,
    // so the link is not held open while the pairing is stored.
    disconnect_quietly(link, *opened.release());
    // Two digits per byte and no separator keep leading zeros: bytes 0a and ff become 0aff.
    const std::string key_hex = fmt::format("{:02x}", fmt::join(key, ""));
    // A model given in the request wins; otherwise it is derived from the device identifier.
    const std::string model = request.model.value_or(protocol::infer_model_from_device_name(request.device_identifier));
    if (auto stored = monitor_store::upsert_paired_device(request.ble_id, request.device_identifier, model, key_hex,
                                                          monitor_store::MonitorProtocol::omron);
        !stored)
        return std::unexpected(stored.error());
    link_debug(link, "pair state=success");
    return monitor_store::PairResult{request.device_identifier, request.ble_id, monitor_store::MonitorProtocol::omron};
}

}  // namespace omron
