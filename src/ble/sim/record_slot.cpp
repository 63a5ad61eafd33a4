/*
 * Converts between a reading's text and numbers and the packed bytes of a record slot. Encoding
 * validates the time first, then the value ranges, and packs the bits only when everything fits.
 * Decoding unpacks without checks and then encodes the result again, so both directions share one
 * set of rules.
 */
#include "ble/sim/record_slot.h"

#include <chrono>
#include <cstdio>

#include <fmt/format.h>

namespace ble::sim {
namespace {

// Accepts plain digits only, so a sign or space fails. The caller must have checked that the range
// lies inside the text.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::expected<Moment, std::string> parse_taken_at(std::string_view text, int min_year, int max_year) {
    constexpr std::string_view shape = "taken_at: must be YYYY-MM-DDTHH:MM:SS";
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':') {
        return std::unexpected(std::string(shape));
    }
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2),
               hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::unexpected(std::string(shape));
    if (*year < min_year || *year > max_year)
        return std::unexpected(fmt::format("taken_at: year must be {} to {}", min_year, max_year));
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // Catches what the digit checks let through, such as month 13 or 2023-02-29.
    if (!date.ok()) return std::unexpected("taken_at: not a calendar date");
    if (*hour > 23 || *minute > 59 || *second > 59) return std::unexpected("taken_at: not a time of day");
    return Moment{*year, *month, *day, *hour, *minute, *second};
}

std::expected<Slot, std::string> encode_slot(const Reading& reading) {
    // The slot keeps the year as one byte above 2000.
    const auto moment = parse_taken_at(reading.taken_at, 2000, 2255);
    if (!moment) return std::unexpected(moment.error());
    if (reading.systolic < 25 || reading.systolic > 280) return std::unexpected("systolic: must be 25 to 280");
    if (reading.diastolic < 0 || reading.diastolic > 255) return std::unexpected("diastolic: must be 0 to 255");
    if (reading.pulse < 0 || reading.pulse > 255) return std::unexpected("pulse: must be 0 to 255");
    const auto byte = [](int value) { return static_cast<std::uint8_t>(value); };
    Slot slot{};
    slot[0] = byte(reading.diastolic);
    slot[1] = byte(reading.systolic - 25);
    slot[2] = byte(moment->year - 2000);
    slot[3] = byte(reading.pulse);
    // Month and day share byte 4, the day's low bits and the hour byte 5, and the minute is split
    // over bytes 6 and 7. For 2024-05-17T09:38:45 they become 0x16, 0x29, 0x09 and 0xAD.
    slot[4] = byte(moment->month << 2 | moment->day >> 3);
    slot[5] = byte((moment->day & 0x07) << 5 | moment->hour);
    slot[6] = byte(moment->minute >> 2);
    slot[7] = byte((moment->minute & 0x03) << 6 | moment->second);
    return slot;
}

std::optional<Reading> decode_slot(const Slot& slot) {
    const int day = (slot[4] & 0x03) << 3 | slot[5] >> 5;
    Reading reading{
        .taken_at = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", 2000 + slot[2], (slot[4] >> 2) & 0x0F, day,
                                slot[5] & 0x1F, (slot[6] & 0x0F) << 2 | slot[7] >> 6, slot[7] & 0x3F),
        .systolic = slot[1] + 25,
        .diastolic = slot[0],
        .pulse = slot[3],
    };
    const auto again = encode_slot(reading);
    // Refuses slots whose bits a Reading cannot carry, such as non-zero bytes after the eighth. An
    // empty slot also ends here, because its month bits read 15.
    if (!again || *again != slot) return std::nullopt;
    return reading;
}

}  // namespace ble::sim
