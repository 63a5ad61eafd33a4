/*
 * Turns the raw bytes of one indication into a reading fit to store, in two steps that share no
 * state. The first checks the length once against what the flags byte announces, then reads the
 * fields with a moving offset and keeps special float codes and odd dates as they came. The second
 * judges the result: it converts the pressures to whole mmHg, and refuses the measurement with a
 * reason when a pressure or the time stamp cannot be used.
 */
#include "standard_bp/codec/measurement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace standard_bp::codec {
namespace {

// Flags of the first byte.
constexpr std::uint8_t kUnitKpa = 0x01;
constexpr std::uint8_t kTimeStampPresent = 0x02;
constexpr std::uint8_t kPulseRatePresent = 0x04;
constexpr std::uint8_t kUserIdPresent = 0x08;
constexpr std::uint8_t kStatusPresent = 0x10;

constexpr std::size_t kPressuresEnd = 7;  // flags and three SFLOATs
constexpr std::size_t kTimeStampSize = 7;

// The standard's calendar: 0 means an unknown year.
constexpr int kFirstYear = 1582;
constexpr int kLastYear = 9999;

// The caller must already know that `at + 1` is inside `value`; nothing is checked here. The low
// byte comes first: E8 07 gives 0x07E8, which is 2024.
std::uint16_t little_endian(std::span<const std::uint8_t> value, std::size_t at) {
    return static_cast<std::uint16_t>(value[at] | value[at + 1] << 8);
}

/// A whole number that a reading's field holds; none for a special code or a value out of range.
std::optional<std::uint16_t> whole(const Sfloat& number, double factor) {
    // The special codes carry a value of 0, so without this test a NaN would pass as a reading of
    // 0.
    if (number.kind != SfloatKind::number) return std::nullopt;
    // 16.0 kPa times 7.50062 is 120.00992, which rounds to 120. The range is tested before the
    // cast because converting a double that does not fit the integer type is undefined behaviour.
    const double rounded = std::round(number.value * factor);
    if (rounded < 0 || rounded > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    return static_cast<std::uint16_t>(rounded);
}

/// "YYYY-MM-DDTHH:MM:SS", refusing what the maker's record decoder refuses (and an unknown
/// year); seconds past 59 read as 59, as there.
std::expected<std::string, monitor_store::NoReading> taken_at(const TimeStamp& stamp) {
    using monitor_store::NoReading;
    if (stamp.year < kFirstYear || stamp.year > kLastYear) return std::unexpected(NoReading::unusable);
    if (stamp.month < 1 || stamp.month > 12 || stamp.day < 1 || stamp.day > 31 || stamp.hours > 23 ||
        stamp.minutes > 59)
        return std::unexpected(NoReading::unusable);
    // Asked only once each part is in range, so 30 February gets `impossible_date` while a month
    // of 13 was already `unusable`. The receiver counts the two apart.
    if (!monitor_store::is_calendar_date(stamp.year, static_cast<unsigned>(stamp.month),
                                         static_cast<unsigned>(stamp.day)))
        return std::unexpected(NoReading::impossible_date);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", stamp.year, stamp.month, stamp.day, stamp.hours,
                       stamp.minutes, std::min(stamp.seconds, 59));
}

}  // namespace

std::expected<Measurement, std::string> decode_measurement(std::span<const std::uint8_t> value) {
    // An empty value reads as flags 0, so it still needs seven bytes and is refused by the length
    // check below.
    const std::uint8_t flags = value.empty() ? 0 : value[0];
    std::size_t needed = kPressuresEnd;
    if (flags & kTimeStampPresent) needed += kTimeStampSize;
    if (flags & kPulseRatePresent) needed += 2;
    if (flags & kUserIdPresent) needed += 1;
    if (flags & kStatusPresent) needed += 2;
    // This one check covers every indexed read that follows. Flags 0x1E, for example, need 7 + 7 +
    // 2 + 1 + 2 = 19 bytes.
    if (value.size() < needed)
        return std::unexpected(
            fmt::format("Blood pressure measurement truncated: expected {} bytes, got {}", needed, value.size()));

    Measurement measurement;
    measurement.unit = (flags & kUnitKpa) ? PressureUnit::kpa : PressureUnit::mmhg;
    measurement.systolic = decode_sfloat(little_endian(value, 1));
    measurement.diastolic = decode_sfloat(little_endian(value, 3));
    measurement.mean_arterial = decode_sfloat(little_endian(value, 5));
    // `at` moves only past fields that are present, so these blocks must stay in wire order. The
    // pulse rate is at 7 with flags 0x04, but at 14 with flags 0x06.
    std::size_t at = kPressuresEnd;
    if (flags & kTimeStampPresent) {
        measurement.time_stamp = TimeStamp{
            little_endian(value, at), value[at + 2], value[at + 3], value[at + 4], value[at + 5], value[at + 6]};
        at += kTimeStampSize;
    }
    if (flags & kPulseRatePresent) {
        measurement.pulse_rate = decode_sfloat(little_endian(value, at));
        at += 2;
    }
    if (flags & kUserIdPresent) measurement.user_id = value[at++];
    if (flags & kStatusPresent) measurement.measurement_status = little_endian(value, at);
    return measurement;
}

std::expected<monitor_store::BpRecord, monitor_store::NoReading> usable_reading(const Measurement& measurement) {
    using monitor_store::NoReading;
    if (!measurement.time_stamp) return std::unexpected(NoReading::unusable);
    const double factor = measurement.unit == PressureUnit::kpa ? kMmhgPerKpa : 1.0;
    const auto systolic = whole(measurement.systolic, factor);
    const auto diastolic = whole(measurement.diastolic, factor);
    // The mean arterial pressure is not looked at, so a special code there does not cost the
    // reading.
    if (!systolic || !diastolic) return std::unexpected(NoReading::unusable);
    auto time = taken_at(*measurement.time_stamp);
    if (!time) return std::unexpected(time.error());
    // An unusable pulse does not refuse the reading either: it becomes 0, the same as an absent
    // one. The factor is 1.0 because the pressure unit has no bearing on it.
    const auto pulse = measurement.pulse_rate ? whole(*measurement.pulse_rate, 1.0) : std::nullopt;
    return monitor_store::BpRecord{
        .taken_at = std::move(*time),
        .systolic = *systolic,
        .diastolic = *diastolic,
        .pulse = pulse.value_or(0),
    };
}

}  // namespace standard_bp::codec
