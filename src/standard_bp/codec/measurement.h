#pragma once

// The Blood Pressure Measurement characteristic (0x2A35) of the standard profile, and the
// reading a measurement makes.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "monitor_store/bp_record.h"
#include "standard_bp/codec/sfloat.h"

namespace standard_bp::codec {

enum class PressureUnit { mmhg, kpa };

/// The monitor's own wall-clock time, as the measurement carries it.
struct TimeStamp {
    int year = 0;  // 0: not known
    int month = 0;
    int day = 0;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;

    bool operator==(const TimeStamp&) const = default;
};

/// One measurement, field by field; what its flags leave out is absent.
struct Measurement {
    PressureUnit unit = PressureUnit::mmhg;
    Sfloat systolic;
    Sfloat diastolic;
    Sfloat mean_arterial;
    std::optional<TimeStamp> time_stamp;
    std::optional<Sfloat> pulse_rate;
    std::optional<std::uint8_t> user_id;  // 255: an unknown user
    std::optional<std::uint16_t> measurement_status;

    bool operator==(const Measurement&) const = default;
};

/// Decodes a measurement value: the flags byte, the three pressures and then the fields the
/// flags announce, in order. Bytes after them are ignored; a value too short for what its flags
/// announce is an error that says how long it had to be.
std::expected<Measurement, std::string> decode_measurement(std::span<const std::uint8_t> value);

inline constexpr double kMmhgPerKpa = 7.50062;

/// The reading a measurement makes: pressures in whole mmHg (kPa converted and rounded), the
/// pulse in beats per minute (0 when the monitor reports none), and the time stamp as the
/// reading's time. `unusable` when systolic or diastolic is not a usable number, or the time stamp
/// is missing or out of range; `impossible_date` for a day its month does not have.
std::expected<monitor_store::BpRecord, monitor_store::NoReading> usable_reading(const Measurement& measurement);

}  // namespace standard_bp::codec
