/*
 * Unpacks one 14-byte memory slot into a reading, with the date and time packed into byte 2 and
 * bytes 4 to 7.
 */
#include "omron/protocol/record.h"

#include <algorithm>

#include <fmt/format.h>

namespace omron::protocol {

std::expected<monitor_store::BpRecord, monitor_store::NoReading> parse_record(std::span<const std::uint8_t> slot) {
    using monitor_store::NoReading;
    if (slot.size() != kRecordSlotSize) return std::unexpected(NoReading::unusable);
    if (std::ranges::all_of(slot, [](std::uint8_t b) { return b == 0xFF; }))
        return std::unexpected(NoReading::unusable);

    const unsigned year = 2000U + slot[2];
    // Month, day and hour share bytes 4 and 5: 0x1D 0xAE gives month 7, day (1 << 3) | 5 = 13 and
    // hour 14.
    const unsigned month = (slot[4] >> 2) & 0x0FU;
    const unsigned day = ((slot[4] & 0x03U) << 3) | (slot[5] >> 5);
    const unsigned hour = slot[5] & 0x1FU;
    const unsigned minute = ((slot[6] & 0x0FU) << 2) | (slot[7] >> 6);
    // Six bits reach 63, so 60 to 63 become 59 and do not cost the reading.
    const unsigned second = std::min(slot[7] & 0x3FU, 59U);
    if (month < 1 || month > 12 || day == 0 || hour > 23 || minute > 59) return std::unexpected(NoReading::unusable);
    // 31 April passes the range check and fails here, under its own error so that a caller can
    // count it.
    if (!monitor_store::is_calendar_date(static_cast<int>(year), month, day))
        return std::unexpected(NoReading::impossible_date);

    // Systolic is stored less 25, so byte 95 means 120.
    return monitor_store::BpRecord{
        .taken_at = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, month, day, hour, minute, second),
        .systolic = static_cast<std::uint16_t>(slot[1] + 25),
        .diastolic = slot[0],
        .pulse = slot[3],
    };
}

}  // namespace omron::protocol
