#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace omron::protocol {

/// One reading as the monitor stored it; `taken_at` is the monitor's own wall-clock time.
struct BpRecord {
    std::string taken_at;  // YYYY-MM-DDTHH:MM:SS, no zone
    std::uint16_t systolic = 0;
    std::uint16_t diastolic = 0;
    std::uint16_t pulse = 0;

    bool operator==(const BpRecord&) const = default;
};

inline constexpr std::size_t kRecordSlotSize = 14;

/// Decodes one 14-byte slot; nothing for an empty or invalid slot (or one of another size).
std::optional<BpRecord> parse_record(std::span<const std::uint8_t> slot);

nlohmann::ordered_json to_json(const BpRecord& record);

}  // namespace omron::protocol
