#include "omron/pairing/pairing.h"

#include <chrono>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "omron/link/adapter.h"
#include "omron/link/characteristics.h"
#include "omron/link/connection.h"
#include "omron/link/gate.h"
#include "omron/link/link.h"
#include "omron/link/names.h"
#include "omron/link/transport.h"
#include "omron/protocol/hex.h"
#include "omron/protocol/unlock_messages.h"

namespace omron {
namespace {

constexpr std::string_view kPairingHint =
    "For BP786N / BLEsmart: press and hold the Bluetooth/transfer button for about 3-5 seconds until '-P-' "
    "flashes, then retry within 2 minutes. Confirm it is broadcasting pairing mode by scanning and seeing a "
    "BLEsmart_* device while '-P-' is flashing.";

constexpr std::string_view kNotInPairingMode =
    "Device returned 0x82 0x0f, which means it is not in pairing/programming mode. If a macOS Bluetooth popup "
    "appeared, click Continue first, then retry. Otherwise press and hold the Bluetooth/transfer button until "
    "'-P-' flashes, then retry within 2 minutes.";

constexpr int kEnterPairingAttempts = 10;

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
    bool not_in_mode_seen = false;

    for (int attempt = 1; attempt <= kEnterPairingAttempts; ++attempt) {
        for (std::size_t variant = 0; variant < types.size(); ++variant) {
            const std::string_view type = write_type_name(types[variant]);
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            omron_debug(link, fmt::format("pair state=enter_pairing attempt={} variant={} control_uuid={} type={} "
                                          "t={}ms",
                                          attempt, variant + 1, control.uuid, type, elapsed.count()));
            auto answer = unlock_write_and_wait(link, peripheral, control, message, "enter_pairing",
                                                protocol::kPairingModeEntered, timings.unlock_wait, types[variant]);
            if (!answer) {
                omron_debug(link, fmt::format("pair state=enter_pairing_error attempt={} type={} error={}", attempt,
                                              type, answer.error()));
                last_result = fmt::format("type={}, {}", type, answer.error());
            } else if (protocol::starts_with(*answer, protocol::kPairingModeEntered)) {
                omron_debug(link, fmt::format("pair state=enter_pairing_ok attempt={} type={} response={}", attempt,
                                              type, protocol::bytes_to_hex(*answer)));
                return {};
            } else {
                const bool not_in_mode = protocol::starts_with(*answer, protocol::kNotInPairingMode);
                not_in_mode_seen = not_in_mode_seen || not_in_mode;
                omron_debug(link, fmt::format("pair state={} attempt={} type={} response={}",
                                              not_in_mode ? "enter_pairing_not_in_mode" : "enter_pairing_unexpected",
                                              attempt, type, protocol::bytes_to_hex(*answer)));
                last_result = fmt::format("type={}, response bytes: {}", type, protocol::bytes_to_hex(*answer));
            }
            std::this_thread::sleep_for(variant + 1 < types.size() ? timings.enter_pairing_type_pause
                                                                   : timings.enter_pairing_attempt_pause);
        }
    }

    disconnect_and_wait_for_settle(link, peripheral, "pairing_mode_rejected");
    if (not_in_mode_seen) {
        omron_debug(link, fmt::format("pair state=enter_pairing_not_in_mode_exhausted last_result={}", last_result));
        return std::unexpected(fmt::format("{} Last result: {}", kNotInPairingMode, last_result));
    }
    omron_debug(link, fmt::format("pair state=enter_pairing_failed last_result={}", last_result));
    return std::unexpected(fmt::format("{} Last result: {}", kPairingHint, last_result));
}

}  // namespace

std::expected<ConnectionGuard, std::string> connect_for_pairing(Link& link, std::string_view ble_id) {
    auto adapter = get_adapter(link);
    if (!adapter) return std::unexpected(adapter.error());
    omron_debug(link, "pair state=preconnect_scan_gate cycle=0");
    auto found = find_peripheral_with_gate_reinit_once(link, ble_id, **adapter, GatePass::after_reinit);
    if (!found) return std::unexpected(with_hint(found.error()));
    return open_connection(link, ble_id, std::move(*found), kPairSteps);
}

std::expected<monitor_store::PairResult, std::string> pair_connected(Link& link,
                                                                     const monitor_store::PairRequest& request,
                                                                     const protocol::PairingKey& key,
                                                                     ConnectionGuard connection) {
    auto channel = open_unlock_channel(link, std::move(connection), kPairSteps.event, "control_char_selected");
    if (!channel) return std::unexpected(channel.error());
    ConnectionGuard& opened = channel->connection;
    ble::Peripheral& peripheral = *opened;
    const ble::Characteristic& control = channel->unlock;

    const auto types = unlock_write_types(control.properties);
    std::vector<std::string_view> type_names;
    type_names.reserve(types.size());
    for (ble::WriteType type : types) type_names.push_back(write_type_name(type));
    omron_debug(link, fmt::format("pair state=enter_pairing_write_types {}", fmt::join(type_names, ",")));

    if (auto entered = enter_pairing_mode(link, peripheral, control, types); !entered) {
        (void)opened.release();  // already disconnected, with settling
        return std::unexpected(entered.error());
    }

    // The monitor takes its key only over an encrypted link.
    omron_debug(link, "pair state=bond");
    if (auto bonded = peripheral.bond(std::chrono::steady_clock::now() + link.timings().bond); !bonded)
        return std::unexpected(with_hint(fmt::format("Bonding with the device failed: {}", bonded.error().message)));

    omron_debug(link, "pair state=program_key_send");
    auto answer = unlock_write_and_wait(link, peripheral, control, protocol::program_key_message(key), "program_key",
                                        protocol::kProgramKeyAccepted, link.timings().unlock_wait, types.front());
    if (!answer) return std::unexpected(fmt::format("Key programming failed: {}", answer.error()));
    omron_debug(link, fmt::format("pair state=program_key_resp payload={}", protocol::bytes_to_hex(*answer)));
    if (!protocol::starts_with(*answer, protocol::kProgramKeyAccepted))
        return std::unexpected(
            fmt::format("Device rejected pairing key (response: {}). Try again.", protocol::bytes_to_list(*answer)));

    std::this_thread::sleep_for(link.timings().key_accepted_pause);
    disconnect_quietly(link, *opened.release());
    const std::string key_hex = fmt::format("{:02x}", fmt::join(key, ""));
    const std::string model = request.model.value_or(infer_model_from_device_name(request.device_identifier));
    if (auto stored = monitor_store::upsert_paired_device(request.ble_id, request.device_identifier, model, key_hex,
                                                          monitor_store::MonitorProtocol::omron);
        !stored)
        return std::unexpected(stored.error());
    omron_debug(link, "pair state=success");
    return monitor_store::PairResult{request.device_identifier, request.ble_id, monitor_store::MonitorProtocol::omron};
}

}  // namespace omron
