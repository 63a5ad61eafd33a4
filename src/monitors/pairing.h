#pragma once

// Pairing a monitor of either protocol: the monitor's services, once connected, tell which.

#include <expected>
#include <string>
#include <string_view>

#include "monitor_store/pairing_store.h"

namespace monitor_link {
class Link;
}  // namespace monitor_link

namespace monitors {

/// A monitor with the maker's service is paired with the key (the built-in one unless the
/// request names another; a key that does not parse fails before any Bluetooth activity); one
/// with only the Blood Pressure service is paired by the standard profile.
std::expected<monitor_store::PairResult, std::string> pair_device(monitor_link::Link& link,
                                                                  const monitor_store::PairRequest& request,
                                                                  std::string_view builtin_key_hex);

}  // namespace monitors
