#pragma once

// Pairing: puts a monitor held in pairing mode into programming mode, programs the pairing
// key into it and records it in `omron_paired_devices`.

#include <expected>
#include <string>
#include <string_view>

#include "monitor_link/connection.h"
#include "monitor_store/pairing_store.h"
#include "omron/protocol/pairing_key.h"

namespace monitor_link {
class Link;
}  // namespace monitor_link

namespace omron {

/// Gates, connects and discovers the services of the monitor to pair, whichever protocol it
/// speaks; a failure to reach it carries the advice to hold it in pairing mode.
std::expected<monitor_link::ConnectionGuard, std::string> connect_for_pairing(monitor_link::Link& link,
                                                                              std::string_view ble_id);

/// Pairs the monitor on an open connection: enters its pairing mode, bonds, programs `key`
/// and stores the pairing. Fails on a monitor without the Omron service.
std::expected<monitor_store::PairResult, std::string> pair_connected(monitor_link::Link& link,
                                                                     const monitor_store::PairRequest& request,
                                                                     const protocol::PairingKey& key,
                                                                     monitor_link::ConnectionGuard connection);

}  // namespace omron
