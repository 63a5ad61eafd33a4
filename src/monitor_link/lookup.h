#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "monitor_link/adapter.h"

namespace monitor_link {

/// The adapter's peripheral whose id is `ble_id`, cached on success.
std::expected<PeripheralPtr, std::string> find_peripheral(Link& link, std::string_view ble_id, ble::Adapter& adapter);

/// `find_peripheral`, then records the sighting; null when the adapter does not know the id.
PeripheralPtr find_peripheral_and_mark_seen(Link& link, std::string_view ble_id, ble::Adapter& adapter);

/// `find_peripheral` with a fallback by advertised name and, for a recent sighting, a short rescan.
std::expected<PeripheralPtr, std::string> fresh_peripheral_lookup(Link& link, std::string_view ble_id,
                                                                  ble::Adapter& adapter);

struct FallbackCandidate {
    std::string id;
    PeripheralPtr peripheral;
    std::string name;
};

/// "{id}:{name}" of each candidate, joined with ", ".
std::string format_fallback_candidates(const std::vector<FallbackCandidate>& candidates);

}  // namespace monitor_link
