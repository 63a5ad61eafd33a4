#pragma once

#include <string>
#include <string_view>

namespace omron::protocol {

/// Whether an advertised name (empty when absent) belongs to an Omron monitor.
bool is_omron_monitor_name(std::string_view name);

/// The model from an advertised name: trimmed, cut before the first '[', trimmed again;
/// "Omron" when nothing is left.
std::string infer_model_from_device_name(std::string_view name);

}  // namespace omron::protocol
