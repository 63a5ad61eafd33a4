#pragma once

#include <cstdint>
#include <string>

namespace monitor_store {

/// One reading as a monitor stored it, whichever protocol brought it; `taken_at` is the
/// monitor's own wall-clock time.
struct BpRecord {
    std::string taken_at;  // YYYY-MM-DDTHH:MM:SS, no zone
    std::uint16_t systolic = 0;
    std::uint16_t diastolic = 0;
    std::uint16_t pulse = 0;

    bool operator==(const BpRecord&) const = default;
};

}  // namespace monitor_store
