#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "monitor_store/bp_record.h"

namespace omron::protocol {

inline constexpr std::size_t kRecordSlotSize = 14;

/// Decodes one 14-byte slot; `unusable` for an empty or invalid slot (or one of another size).
std::expected<monitor_store::BpRecord, monitor_store::NoReading> parse_record(std::span<const std::uint8_t> slot);

}  // namespace omron::protocol
