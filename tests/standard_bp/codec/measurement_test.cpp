// The Blood Pressure Measurement decoder against the standard's field rules, one table row per rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "standard_bp/codec/current_time.h"
#include "standard_bp/codec/measurement.h"

namespace {

using namespace standard_bp::codec;
using Bytes = std::vector<std::uint8_t>;
using monitor_store::BpRecord;

// These five neighbouring codes, 0x07FE to 0x0802 with a zero exponent, are special values and not
// numbers. They sit where the largest positive 12-bit mantissa meets the most negative one, so
// ordinary mantissas here run from -2045 to 2045.
constexpr std::uint16_t kNaN = 0x07FF, kNRes = 0x0800, kPlusInf = 0x07FE, kMinusInf = 0x0802, kReserved = 0x0801;

/// An SFLOAT code: mantissa x 10^exponent.
std::uint16_t sfloat(int mantissa, int exponent = 0) {
    // Both parts are two's complement, four bits of exponent above twelve of mantissa. For
    // sfloat(160, -1) the exponent becomes 0xF and the mantissa 0x0A0, giving 0xF0A0, which reads
    // as 16.0. The mask keeps the sign bits of a negative mantissa out of the exponent.
    return static_cast<std::uint16_t>((exponent & 0x0F) << 12 | (mantissa & 0x0FFF));
}

/// A measurement value: flags, three pressures, then `rest` as the flags announce it.
Bytes value(std::uint8_t flags, std::uint16_t systolic, std::uint16_t diastolic, std::uint16_t mean,
            const Bytes& rest = {}) {
    // Braces make a vector holding the one flags byte; parentheses would make one of that many
    // zeros.
    Bytes out{flags};
    for (std::uint16_t code : {systolic, diastolic, mean}) {
        out.push_back(static_cast<std::uint8_t>(code));
        out.push_back(static_cast<std::uint8_t>(code >> 8));
    }
    // Nothing here checks rest against the flags, which lets a row append surplus bytes on
    // purpose.
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

Bytes stamp(int year, int month, int day, int hours, int minutes, int seconds) {
    // The year takes two bytes, low first, so 2026 becomes EA 07. No field is range-checked, so
    // the tests can build a month 13 or an hour 24.
    return {static_cast<std::uint8_t>(year),   static_cast<std::uint8_t>(year >> 8), static_cast<std::uint8_t>(month),
            static_cast<std::uint8_t>(day),    static_cast<std::uint8_t>(hours),     static_cast<std::uint8_t>(minutes),
            static_cast<std::uint8_t>(seconds)};
}

Bytes operator+(Bytes a, const Bytes& b) {
    // The left side is a copy, so kMorning stays intact, and chaining appends from left to right
    // in the order the decoder reads: time, pulse, user, status.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes le16(std::uint16_t code) { return {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8)}; }

// Month, day, hour, minute and second all differ, so swapped fields would show in the expected
// text.
const Bytes kMorning = stamp(2026, 12, 1, 7, 30, 15);

struct Case {
    std::string name;
    Bytes value;
    std::optional<BpRecord> reading;  // what is stored; none: skipped
};

TEST(MeasurementDecoder, EachFieldRuleDecidesWhatIsStored) {
    // Flag bits used below: 0x01 kPa, 0x02 time stamp, 0x04 pulse, 0x08 user, 0x10 status, so 0x1E
    // announces all four optional fields in mmHg. A reading needs a time stamp and two ordinary
    // pressures; a missing or special pulse is stored as 0. Rounding comes after conversion: 10.7
    // kPa is 80.26 mmHg and stores 80, where rounding first would give 83. The row with 120.5
    // tells half away from zero, 121, from half to even, 120.
    const std::vector<Case> cases{
        {"pressures only, no time stamp", value(0x00, sfloat(120), sfloat(80), sfloat(93)), std::nullopt},
        {"time stamp", value(0x02, sfloat(120), sfloat(80), sfloat(93), kMorning),
         BpRecord{"2026-12-01T07:30:15", 120, 80, 0}},
        {"pulse rate alone", value(0x04, sfloat(120), sfloat(80), sfloat(93), le16(sfloat(64))), std::nullopt},
        {"user id alone", value(0x08, sfloat(120), sfloat(80), sfloat(93), {2}), std::nullopt},
        {"status alone", value(0x10, sfloat(120), sfloat(80), sfloat(93), le16(0x0005)), std::nullopt},
        {"every field, mmHg",
         value(0x1E, sfloat(131), sfloat(84), kNaN, kMorning + le16(sfloat(72)) + Bytes{1} + le16(0x0000)),
         BpRecord{"2026-12-01T07:30:15", 131, 84, 72}},
        {"every field, kPa",
         value(0x1F, sfloat(160, -1), sfloat(107, -1), kNaN, kMorning + le16(sfloat(64)) + Bytes{255} + le16(0x0001)),
         BpRecord{"2026-12-01T07:30:15", 120, 80, 64}},
        // 0xF0E6: exponent -1, mantissa 230: 23.0 kPa is 172.51 mmHg.
        {"kPa with a negative exponent", value(0x03, 0xF0E6, sfloat(1000, -2), kNaN, kMorning),
         BpRecord{"2026-12-01T07:30:15", 173, 75, 0}},
        {"mmHg with a negative exponent rounds half away from zero",
         value(0x06, sfloat(1205, -1), sfloat(795, -1), kNaN, kMorning + le16(sfloat(655, -1))),
         BpRecord{"2026-12-01T07:30:15", 121, 80, 66}},
        {"a positive exponent", value(0x02, sfloat(12, 1), sfloat(8, 1), kNaN, kMorning),
         BpRecord{"2026-12-01T07:30:15", 120, 80, 0}},
        {"systolic NaN", value(0x02, kNaN, sfloat(80), kNaN, kMorning), std::nullopt},
        {"systolic NRes", value(0x02, kNRes, sfloat(80), kNaN, kMorning), std::nullopt},
        {"systolic +INF", value(0x02, kPlusInf, sfloat(80), kNaN, kMorning), std::nullopt},
        {"systolic -INF", value(0x02, kMinusInf, sfloat(80), kNaN, kMorning), std::nullopt},
        {"systolic reserved", value(0x02, kReserved, sfloat(80), kNaN, kMorning), std::nullopt},
        {"diastolic NaN", value(0x02, sfloat(120), kNaN, kNaN, kMorning), std::nullopt},
        {"a negative pressure", value(0x02, sfloat(120), sfloat(-80), kNaN, kMorning), std::nullopt},
        {"a special mean pressure is of no matter", value(0x02, sfloat(120), sfloat(80), kNRes, kMorning),
         BpRecord{"2026-12-01T07:30:15", 120, 80, 0}},
        {"a special pulse rate stores no pulse", value(0x06, sfloat(120), sfloat(80), kNaN, kMorning + le16(kNaN)),
         BpRecord{"2026-12-01T07:30:15", 120, 80, 0}},
        {"reserved flag bits are ignored", value(0xE2, sfloat(120), sfloat(80), kNaN, kMorning),
         BpRecord{"2026-12-01T07:30:15", 120, 80, 0}},
        {"bytes after the fields are ignored", value(0x02, sfloat(120), sfloat(80), kNaN, kMorning + Bytes{9, 9}),
         BpRecord{"2026-12-01T07:30:15", 120, 80, 0}},
        {"an unknown year", value(0x02, sfloat(120), sfloat(80), kNaN, stamp(0, 12, 1, 7, 30, 15)), std::nullopt},
        {"a year before the calendar", value(0x02, sfloat(120), sfloat(80), kNaN, stamp(1581, 12, 1, 7, 30, 15)),
         std::nullopt},
        {"month 0", value(0x02, sfloat(120), sfloat(80), kNaN, stamp(2026, 0, 1, 7, 30, 15)), std::nullopt},
        {"month 13", value(0x02, sfloat(120), sfloat(80), kNaN, stamp(2026, 13, 1, 7, 30, 15)), std::nullopt},
        {"day 0", value(0x02, sfloat(120), sfloat(80), kNaN, stamp(2026, 12, 0, 7, 30, 15)), std::nullopt},
        {"day 32", value(0x02, sfloat(120), sfloat(80), kNaN, stamp(2026, 12, 32, 7, 30, 15)), std::nullopt},
        {"hour 24", value(0x02, sfloat(120), sfloat(80), kNaN, stamp(2026, 12, 1, 24, 30, 15)), std::nullopt},
        {"minute 60", value(0x02, sfloat(120), sfloat(80), kNaN, stamp(2026, 12, 1, 7, 60, 15)), std::nullopt},
        {"second 60 reads as 59", value(0x02, sfloat(120), sfloat(80), kNaN, stamp(2026, 12, 1, 7, 30, 60)),
         BpRecord{"2026-12-01T07:30:59", 120, 80, 0}},
        {"day 31 of a thirty-day month", value(0x02, sfloat(120), sfloat(80), kNaN, stamp(2026, 11, 31, 7, 30, 15)),
         std::nullopt},
        {"29 February of a common year", value(0x02, sfloat(120), sfloat(80), kNaN, stamp(2026, 2, 29, 7, 30, 15)),
         std::nullopt},
        {"29 February of a leap year", value(0x02, sfloat(120), sfloat(80), kNaN, stamp(2028, 2, 29, 7, 30, 15)),
         BpRecord{"2028-02-29T07:30:15", 120, 80, 0}},
    };
    for (const Case& c : cases) {
        auto measurement = decode_measurement(c.value);
        // Every row must decode, even those that store nothing: refusing their contents is the
        // work of usable_reading, not of decode_measurement.
        ASSERT_TRUE(measurement) << c.name << ": " << measurement.error();
        auto reading = usable_reading(*measurement);
        // Turning a refusal into nullopt drops its reason; the next test looks at the reasons.
        EXPECT_EQ(reading ? std::optional(*reading) : std::nullopt, c.reading) << c.name;
    }
}

TEST(MeasurementDecoder, OnlyADayItsMonthDoesNotHaveIsAnImpossibleDate) {
    using monitor_store::NoReading;
    // Returns the reason for a refusal, so it may be called only with input that usable_reading
    // refuses.
    const auto why = [](const Bytes& time, std::uint16_t systolic = sfloat(120)) {
        auto measurement = decode_measurement(value(0x02, systolic, sfloat(80), kNaN, time));
        return usable_reading(measurement.value()).error();
    };
    // April has 30 days and 2026 is no leap year, yet 31 and 29 are in range as day numbers. That
    // sets these two apart from day 32 below, which no month has.
    EXPECT_EQ(why(stamp(2026, 4, 31, 7, 30, 0)), NoReading::impossible_date);
    EXPECT_EQ(why(stamp(2026, 2, 29, 7, 30, 0)), NoReading::impossible_date);
    EXPECT_EQ(why(stamp(2026, 4, 32, 7, 30, 0)), NoReading::unusable);
    // An hour out of range outweighs the impossible date.
    EXPECT_EQ(why(stamp(2026, 4, 31, 24, 30, 0)), NoReading::unusable);
    // A measurement without a usable pressure is no reading, whatever its date.
    EXPECT_EQ(why(stamp(2026, 4, 31, 7, 30, 0), kNaN), NoReading::unusable);
}

TEST(MeasurementDecoder, EveryFieldIsReadWhereItsFlagPutsIt) {
    // The status 0x0104 has two different bytes, so reading them in the wrong order would give
    // 0x0401.
    auto all = decode_measurement(
        value(0x1F, sfloat(160, -1), sfloat(107, -1), kNaN, kMorning + le16(sfloat(64)) + Bytes{255} + le16(0x0104)));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->unit, PressureUnit::kpa);
    // Decoding keeps the unit of the value, 160 x 10^-1 = 16.0 kPa; the conversion to mmHg comes
    // in usable_reading.
    EXPECT_EQ(all->systolic, (Sfloat{SfloatKind::number, 16.0}));
    EXPECT_EQ(all->mean_arterial.kind, SfloatKind::nan);
    EXPECT_EQ(all->time_stamp, (TimeStamp{2026, 12, 1, 7, 30, 15}));
    EXPECT_EQ(all->pulse_rate, (Sfloat{SfloatKind::number, 64}));
    EXPECT_EQ(all->user_id, 255);
    EXPECT_EQ(all->measurement_status, 0x0104);

    auto bare = decode_measurement(value(0x00, sfloat(120), sfloat(80), sfloat(93)));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->unit, PressureUnit::mmhg);
    EXPECT_FALSE(bare->time_stamp || bare->pulse_rate || bare->user_id || bare->measurement_status);

    for (auto [code, kind] : {std::pair{kNaN, SfloatKind::nan},
                              {kNRes, SfloatKind::nres},
                              {kPlusInf, SfloatKind::positive_infinity},
                              {kMinusInf, SfloatKind::negative_infinity},
                              {kReserved, SfloatKind::reserved}})
        EXPECT_EQ(decode_sfloat(code).kind, kind) << code;
    EXPECT_EQ(decode_sfloat(0xF0E6), (Sfloat{SfloatKind::number, 23.0}));
    // Mantissa -2045 is 0x803, one above the code for minus infinity, and must still read as a
    // number.
    EXPECT_DOUBLE_EQ(decode_sfloat(sfloat(-2045, -3)).value, -2.045);
}

TEST(MeasurementDecoder, AValueTooShortForItsFlagsSaysHowLongItHadToBe) {
    const Bytes full = value(0x1E, sfloat(120), sfloat(80), kNaN, kMorning + le16(sfloat(64)) + Bytes{1} + le16(0));
    // One byte of flags, six of pressures, seven of time, two of pulse, one of user and two of
    // status.
    ASSERT_EQ(full.size(), 19u);
    // From one byte on, the flags are known, so each message names the full 19 however early the
    // cut falls.
    for (std::size_t size = 1; size < full.size(); ++size) {
        auto cut = decode_measurement(std::span(full).first(size));
        ASSERT_FALSE(cut) << size;
        EXPECT_EQ(cut.error(), fmt::format("Blood pressure measurement truncated: expected 19 bytes, got {}", size));
    }
    // Without even the flags, the message asks for the shortest possible value: one flags byte and
    // three pressures.
    EXPECT_EQ(decode_measurement({}).error(), "Blood pressure measurement truncated: expected 7 bytes, got 0");
    const Bytes stamped = value(0x02, sfloat(120), sfloat(80), kNaN, kMorning);
    EXPECT_EQ(decode_measurement(std::span(stamped).first(13)).error(),
              "Blood pressure measurement truncated: expected 14 bytes, got 13");
}

TEST(CurrentTime, TheCharacteristicCountsSundayAsTheSeventhDay) {
    // 0xE8 0x07 is 2024, low byte first; month to second follow, then weekday 2 for Tuesday, a
    // zero byte and the adjust reason 0x01.
    EXPECT_EQ(current_time_value({2024, 12, 31, 23, 59, 58, 2}),
              (std::array<std::uint8_t, 10>{0xE8, 0x07, 0x0C, 0x1F, 0x17, 0x3B, 0x3A, 0x02, 0x00, 0x01}));
    // 5 January 2025 is a Sunday, passed in as 0 and written as 7 in the weekday byte.
    EXPECT_EQ(current_time_value({2025, 1, 5, 8, 0, 0, 0})[7], 7);
}

}  // namespace
