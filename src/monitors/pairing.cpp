/*
 * Connects to the monitor first and only then picks the pairing routine, from the services seen on
 * the open connection. The connection is moved into the routine chosen, so one of the two takes it
 * over.
 */
#include "monitors/pairing.h"

#include <fmt/format.h>

#include "monitor_link/link.h"
#include "omron/pairing/pairing.h"
#include "omron/protocol/pairing_key.h"
#include "omron/transport/omron_service.h"
#include "standard_bp/connection.h"
#include "standard_bp/pairing.h"

namespace monitors {

std::expected<monitor_store::PairResult, std::string> pair_device(monitor_link::Link& link,
                                                                  const monitor_store::PairRequest& request,
                                                                  std::string_view builtin_key_hex) {
    monitor_link::link_debug(
        link, fmt::format("pair state=start ble_id={} identifier={}", request.ble_id, request.device_identifier));
    // Parsed before connecting and for either protocol, so a malformed key also stops a monitor
    // that would have been paired by the standard profile.
    auto key = omron::protocol::parse_hex_key(request.key_hex ? std::string_view(*request.key_hex) : builtin_key_hex);
    if (!key) return std::unexpected(key.error());

    auto connection = omron::connect_for_pairing(link, request.ble_id);
    if (!connection) return std::unexpected(connection.error());
    // A maker's monitor may offer the standard profile too; its own protocol comes first.
    if (!omron::has_omron_service(**connection) && standard_bp::speaks_standard_profile(**connection))
        return standard_bp::pair_connected(link, request, std::move(*connection));
    // Also taken when neither check holds: only the standard profile without the maker's service
    // leads away from here.
    return omron::pair_connected(link, request, *key, std::move(*connection));
}

}  // namespace monitors
