/*
 * Pairs over a connection the caller has already opened. It bonds, reads the feature
 * characteristic, settles on a model name, drops the link and only then writes the pairing to the
 * store. A failure to bond, to read the features or to store ends the pairing with an error, while
 * a missing model name does not. Each stage leaves a debug line, so the last one shows how far a
 * failed attempt got.
 */
#include "standard_bp/pairing.h"

#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "ble/assigned_uuids.h"
#include "monitor_link/characteristics.h"
#include "monitor_link/link.h"
#include "standard_bp/connection.h"
#include "util/hex.h"
#include "util/text.h"

namespace standard_bp {
namespace {

/// Device Information's Model Number String, when the monitor has one that reads as text.
std::optional<std::string> model_number(ble::Peripheral& peripheral) {
    auto characteristic = monitor_link::find_characteristic(peripheral, ble::assigned::device_information_service,
                                                            ble::assigned::model_number);
    // No characteristic, a failed read and unreadable text all end as "no model", so the pairing
    // can go on with the request's name.
    if (!characteristic) return std::nullopt;
    auto value = peripheral.read(*characteristic);
    if (!value) return std::nullopt;
    std::string text(value->begin(), value->end());
    // Some monitors pad the string with NUL bytes.
    while (!text.empty() && text.back() == '\0') text.pop_back();
    if (!util::is_utf8(text)) return std::nullopt;
    const std::string_view trimmed = util::trim(text);
    if (trimmed.empty()) return std::nullopt;
    // `trimmed` is only a view into the local `text`, so the result has to be a copy.
    return std::string(trimmed);
}

}  // namespace

std::expected<monitor_store::PairResult, std::string> pair_connected(monitor_link::Link& link,
                                                                     const monitor_store::PairRequest& request,
                                                                     monitor_link::ConnectionGuard connection) {
    ble::Peripheral& peripheral = *connection;
    monitor_link::link_debug(link, "pair state=standard_profile");

    monitor_link::link_debug(link, "pair state=bond");
    // The bond comes before the feature read and the store, so a monitor that refuses it is never
    // recorded. The limit is a point in time, counted from now.
    if (auto bonded = peripheral.bond(std::chrono::steady_clock::now() + link.timings().bond); !bonded)
        return std::unexpected(
            fmt::format("Bonding with the device failed: {}. Put the monitor in its pairing mode and retry.",
                        bonded.error().message));

    auto feature = monitor_link::find_characteristic(peripheral, ble::assigned::blood_pressure_service,
                                                     ble::assigned::blood_pressure_feature);
    if (!feature) return std::unexpected(feature.error());
    // The value is only logged, but a failed read still stops the pairing before anything is
    // stored.
    auto features = peripheral.read(*feature);
    if (!features)
        return std::unexpected(fmt::format("Failed to read the blood pressure features: {}", features.error().message));
    monitor_link::link_debug(link, fmt::format("pair state=features value={}", util::bytes_to_hex(*features)));

    const auto from_monitor = model_number(peripheral);
    // The monitor's own name wins, then the trimmed name from the request, then an empty string. A
    // request of " X1 " with no name from the monitor gives "X1" and logs the source as "request".
    const std::string model = from_monitor.value_or(std::string(util::trim(request.model.value_or(""))));
    monitor_link::link_debug(link, fmt::format("pair state=model source={}",
                                               from_monitor ? "monitor" : (model.empty() ? "none" : "request")));

    // `release` takes the peripheral out of the guard, so `peripheral` must not be used below this
    // line. What the store needs is already held in `model` and `request`.
    monitor_link::disconnect_quietly(link, *connection.release());
    if (auto stored = monitor_store::upsert_paired_device(request.ble_id, request.device_identifier, model, "",
                                                          monitor_store::MonitorProtocol::standard);
        !stored)
        return std::unexpected(stored.error());
    monitor_link::link_debug(link, "pair state=success");
    return monitor_store::PairResult{request.device_identifier, request.ble_id,
                                     monitor_store::MonitorProtocol::standard};
}

}  // namespace standard_bp
