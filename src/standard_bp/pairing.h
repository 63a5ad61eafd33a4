#pragma once

// Pairing a standard monitor: the system bonds with it (the monitor's measurements need an
// encrypted link) and it is recorded; no key of ours is programmed.

#include <expected>
#include <string>

#include "monitor_link/connection.h"
#include "monitor_store/pairing_store.h"

namespace standard_bp {

/// On an open connection to a monitor that shows the Blood Pressure service: bonds, reads its
/// Blood Pressure Feature, takes its model from Device Information when it names one (else the
/// request's), and stores the pairing.
std::expected<monitor_store::PairResult, std::string> pair_connected(monitor_link::Link& link,
                                                                     const monitor_store::PairRequest& request,
                                                                     monitor_link::ConnectionGuard connection);

}  // namespace standard_bp
