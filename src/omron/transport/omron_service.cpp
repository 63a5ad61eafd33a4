/*
 * Picks the characteristics that commands and unlock messages are written to, looking inside the
 * Omron service alone. Both finders try the known UUIDs first and then fall back on properties: a
 * command characteristic is writable but not notifiable, the unlock control is both. A fallback
 * choice is logged, and a failed search returns an error text.
 */
#include "omron/transport/omron_service.h"

#include <fmt/format.h>

#include "monitor_link/characteristics.h"
#include "monitor_link/diagnostics/property_names.h"
#include "monitor_link/link.h"

namespace omron {

using monitor_link::is_notifiable;
using monitor_link::is_writable;
using monitor_link::Link;
using monitor_link::link_debug;
using monitor_link::diagnostics::props_text;

namespace {

// Filtering by service keeps characteristics of other services out of the fallbacks, which judge
// by properties.
std::vector<ble::Characteristic> omron_chars(ble::Peripheral& peripheral) {
    std::vector<ble::Characteristic> out;
    for (ble::Characteristic& c : peripheral.characteristics())
        if (c.service_uuid == uuid::service) out.push_back(std::move(c));
    return out;
}

}  // namespace

// The acknowledged write comes first when both are offered. With neither bit set the list still
// holds with_response, so a caller gets at least one entry.
std::vector<ble::WriteType> unlock_write_types(std::uint8_t properties) {
    const bool with = (properties & ble::property::write) != 0;
    const bool without = (properties & ble::property::write_without_response) != 0;
    if (with && without) return {ble::WriteType::with_response, ble::WriteType::without_response};
    if (without) return {ble::WriteType::without_response};
    return {ble::WriteType::with_response};
}

std::expected<ble::Characteristic, std::string> find_char(Link& /*link*/, ble::Peripheral& peripheral,
                                                          std::string_view char_uuid) {
    // The vector is a temporary that lives as long as the loop, so the match can be moved out of
    // it.
    for (ble::Characteristic& c : omron_chars(peripheral))
        if (c.uuid == char_uuid) return std::move(c);
    return std::unexpected(fmt::format("Characteristic {} not found on Omron service {}", char_uuid, uuid::service));
}

std::expected<ble::Characteristic, std::string> find_tx_command_char(Link& link, ble::Peripheral& peripheral) {
    // The order of uuid::tx sets the preference; a known UUID that is absent or not writable is
    // passed over and does not end the search.
    for (std::string_view tx : uuid::tx) {
        auto found = find_char(link, peripheral, tx);
        if (found && is_writable(found->properties)) return found;
    }
    for (ble::Characteristic& c : omron_chars(peripheral)) {
        if (is_writable(c.properties) && !is_notifiable(c.properties)) {
            link_debug(link, fmt::format("Fallback TX characteristic selected: {} (props={})", c.uuid,
                                         props_text(c.properties)));
            return std::move(c);
        }
    }
    return std::unexpected(std::string("No writable Omron TX characteristic found"));
}

std::expected<ble::Characteristic, std::string> find_unlock_control_char(Link& link, ble::Peripheral& peripheral) {
    // A known unlock characteristic that cannot be written ends the search; the fallback serves
    // the case where it is missing.
    if (auto found = find_char(link, peripheral, uuid::unlock)) {
        if (is_writable(found->properties)) return found;
        return std::unexpected(fmt::format("Unlock characteristic {} is not writable (props={})", found->uuid,
                                           props_text(found->properties)));
    }
    const std::vector<ble::Characteristic> all = omron_chars(peripheral);
    // The pointers refer into the const vector above, which outlives them.
    std::vector<const ble::Characteristic*> candidates;
    for (const ble::Characteristic& c : all)
        if (is_writable(c.properties) && is_notifiable(c.properties)) candidates.push_back(&c);
    // With two or more candidates the choice would hang on listing order, so anything but exactly
    // one is an error.
    if (candidates.size() == 1) {
        link_debug(link, fmt::format("Fallback unlock control characteristic selected: {} (props={})",
                                     candidates.front()->uuid, props_text(candidates.front()->properties)));
        return *candidates.front();
    }
    // The error lists each characteristic of the service with its properties, so the message shows
    // what the monitor offered.
    std::string listed;
    for (const ble::Characteristic& c : all) {
        if (!listed.empty()) listed += ", ";
        listed += fmt::format("{}:{}", c.uuid, props_text(c.properties));
    }
    return std::unexpected(fmt::format(
        "Unlock control characteristic not found (expected {}). Available Omron chars: {}", uuid::unlock, listed));
}

bool has_omron_service(ble::Peripheral& peripheral) {
    for (const ble::Service& service : peripheral.services())
        if (service.uuid == uuid::service) return true;
    return false;
}

}  // namespace omron
