#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ble/sim/monitor_config.h"

namespace ble::sim {

/// One measurement as a scenario names it.
struct Reading {
    std::string taken_at;  // YYYY-MM-DDTHH:MM:SS, the monitor's wall clock
    int systolic = 0;
    int diastolic = 0;
    int pulse = 0;
};

/// A measurement time as a scenario writes it.
struct Moment {
    int year, month, day, hour, minute, second;
};

/// "YYYY-MM-DDTHH:MM:SS", a real date in `min_year` to `max_year` and a real time of day.
std::expected<Moment, std::string> parse_taken_at(std::string_view text, int min_year, int max_year);

/// The 14-byte record slot the monitor stores for a reading, or why it cannot be stored.
std::expected<Slot, std::string> encode_slot(const Reading& reading);
/// The reading a slot holds, when `encode_slot` of it gives the slot back exactly.
std::optional<Reading> decode_slot(const Slot& slot);

}  // namespace ble::sim
