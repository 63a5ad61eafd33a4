#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace monitor_link::diagnostics {

/// One lower-case name per set property bit, in bit order; {"none"} when no bit is set.
std::vector<std::string> props_to_vec(std::uint8_t properties);

/// The set flags in upper case joined by " | " (e.g. "READ | NOTIFY"); "NONE" when none.
std::string props_text(std::uint8_t properties);

}  // namespace monitor_link::diagnostics
