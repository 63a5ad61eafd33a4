#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "monitor_link/adapter.h"

namespace monitor_link {

/// The error texts of a gate whose adapter event stream died contain this marker;
/// callers then re-create the adapter once and repeat the gate.
inline constexpr std::string_view kEventReceiverDied = "reason=event_receiver_died";

/// Which pass of the gate runs: only a pass after an adapter re-initialisation may trust
/// the cached peripheral handles.
enum class GatePass { first, after_reinit };

/// The pre-connect gate: a fresh handle for `ble_id`, scanning only when needed, or a
/// text the user can act on.
std::expected<PeripheralPtr, std::string> find_peripheral_with_gate(Link& link, std::string_view ble_id,
                                                                    ble::Adapter& adapter, GatePass pass);

/// The gate, repeated once as `retry_pass` on a re-initialised adapter when the adapter's
/// event stream died; the error is the gate's own text.
std::expected<PeripheralPtr, std::string> find_peripheral_with_gate_reinit_once(Link& link, std::string_view ble_id,
                                                                                ble::Adapter& adapter,
                                                                                GatePass retry_pass);

/// Raises the adapter generation, obtains a new adapter and pulses a short scan on it.
std::expected<AdapterPtr, std::string> reinitialize_adapter_for_reconnect(Link& link, std::string_view cause);

}  // namespace monitor_link
