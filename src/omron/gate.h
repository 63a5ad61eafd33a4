#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "omron/adapter.h"

namespace omron {

/// The error texts of a gate whose adapter event stream died contain this marker;
/// callers then re-create the adapter once and repeat the gate.
inline constexpr std::string_view kEventReceiverDied = "reason=event_receiver_died";

/// The pre-connect gate: a fresh handle for `ble_id`, scanning only when needed, or a
/// text the user can act on. `retry_after_reinit` unlocks the cached-handle shortcuts.
std::expected<PeripheralPtr, std::string> find_peripheral_with_gate(Link& link, std::string_view ble_id,
                                                                    ble::Adapter& adapter, bool retry_after_reinit);

/// Raises the adapter generation, obtains a new adapter and pulses a short scan on it.
std::expected<AdapterPtr, std::string> reinitialize_adapter_for_reconnect(Link& link, std::string_view cause);

}  // namespace omron
