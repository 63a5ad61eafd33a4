#include "monitors/pairing.h"

#include <fmt/format.h>

#include "bp_profile/connection.h"
#include "bp_profile/pairing.h"
#include "omron/link/characteristics.h"
#include "omron/link/link.h"
#include "omron/pairing/pairing.h"
#include "omron/protocol/hex.h"

namespace monitors {

std::expected<monitor_store::PairResult, std::string> pair_device(omron::Link& link,
                                                                  const monitor_store::PairRequest& request,
                                                                  std::string_view builtin_key_hex) {
    omron::omron_debug(
        link, fmt::format("pair state=start ble_id={} identifier={}", request.ble_id, request.device_identifier));
    auto key = omron::protocol::parse_hex_key(request.key_hex ? std::string_view(*request.key_hex) : builtin_key_hex);
    if (!key) return std::unexpected(key.error());

    auto connection = omron::connect_for_pairing(link, request.ble_id);
    if (!connection) return std::unexpected(connection.error());
    // A maker's monitor may offer the standard profile too; its own protocol comes first.
    if (!omron::has_omron_service(**connection) && bp_profile::speaks_standard_profile(**connection))
        return bp_profile::pair_connected(link, request, std::move(*connection));
    return omron::pair_connected(link, request, *key, std::move(*connection));
}

}  // namespace monitors
