/*
 * Converts a measurement between its scenario JSON and the bytes a monitor indicates. Encoding
 * checks the fields, appends them in a fixed order and puts a flags byte in front that tells which
 * optional ones follow. Decoding uses those flags to find the length and the offsets, so both
 * directions must agree on order and sizes. Output to JSON encodes its own result again and falls
 * back to raw hex unless the bytes match, so no detail of a stored value is lost.
 */
#include "ble/sim/standard_measurement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "ble/sim/record_slot.h"
#include "ble/sim/scenario_fields.h"

namespace ble::sim {
namespace {

using namespace fields;

// Flags of the measurement's first byte.
constexpr std::uint8_t kKpa = 0x01;
constexpr std::uint8_t kTimeStamp = 0x02;
constexpr std::uint8_t kPulse = 0x04;
constexpr std::uint8_t kUser = 0x08;
constexpr std::uint8_t kStatus = 0x10;

// A raw value fits one indication of the largest attribute.
constexpr std::size_t kMaxValueBytes = 512;

// The SFLOAT codes that are not numbers, by the names a scenario uses for them.
constexpr std::array<std::pair<std::string_view, std::uint16_t>, 5> kSpecials{{
    {"NaN", 0x07FF},
    {"NRes", 0x0800},
    {"+INF", 0x07FE},
    {"-INF", 0x0802},
    {"reserved", 0x0801},
}};
// Also fills the place of an absent mean pressure.
constexpr std::uint16_t kNaN = 0x07FF;

// Numbers keep clear of the mantissas that exponent 0 gives the special codes.
constexpr int kMaxMantissa = 2045;

// Packs a number as a 4-bit exponent above a 12-bit mantissa, both in two's complement. For 36.6,
// exponent 0 is not exact, but -1 gives mantissa 366 (0x16E), so the code is 0xF16E. 3000 is too
// large for exponents 0 to -3 and fits at 1 with mantissa 300, giving 0x112C.
std::expected<std::uint16_t, std::string> sfloat(const Json& value, std::string_view field) {
    if (value.is_string()) {
        for (const auto& [name, code] : kSpecials)
            if (value.get_ref<const std::string&>() == name) return code;
    } else if (value.is_number()) {
        const double number = value.get<double>();
        // The first exponent that fits wins, so this order settles which of several equal
        // encodings is produced. Whole numbers up to the mantissa limit get exponent 0.
        for (int exponent : {0, -1, -2, -3, 1, 2, 3, 4, 5, 6, 7}) {
            const double scale = std::pow(10.0, exponent);
            const double whole = std::round(number / scale);
            // Negative powers of ten have no exact binary form, so a tiny relative error is
            // accepted.
            const bool exact = std::abs(whole * scale - number) <= 1e-9 * std::max(1.0, std::abs(number));
            if (!exact || std::abs(whole) > kMaxMantissa) continue;
            const auto m = static_cast<int>(whole);
            // The masks keep the low bits of negative values: exponent -1 becomes 0xF and mantissa
            // -5 becomes 0xFFB.
            return static_cast<std::uint16_t>((exponent & 0x0F) << 12 | (m & 0x0FFF));
        }
    }
    return fail(field, "must be a number of at most four significant digits, or NaN, NRes, +INF, -INF, reserved");
}

Json sfloat_json(std::uint16_t code) {
    // Special codes are matched first, because their bits would otherwise decode as ordinary
    // numbers; 0x07FF would read as 2047.
    for (const auto& [name, special] : kSpecials)
        if (code == special) return std::string(name);
    int exponent = code >> 12;
    int mantissa = code & 0x0FFF;
    // Restores the signs of the two fields: exponent 15 means -1, and mantissa 0xFFB means -5.
    if (exponent >= 8) exponent -= 16;
    if (mantissa >= 0x0800) mantissa -= 0x1000;
    // Returned as an integer so that 120 is written as 120, not 120.0.
    if (exponent >= 0) return static_cast<std::int64_t>(mantissa * std::pow(10.0, exponent));
    // Dividing by an exact power of ten gives the double nearest the decimal, which prints as written.
    return mantissa / std::pow(10.0, -exponent);
}

// Low byte first, the order get16 reads back.
void put16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Does no bounds check; decode_fields compares the total length before it reads.
std::uint16_t get16(const Bytes& in, std::size_t at) { return static_cast<std::uint16_t>(in[at] | in[at + 1] << 8); }

// The body is collected apart from the flags, which are complete only once every optional field
// has been looked at. The order of the steps below is the byte order of the value, whatever the
// order in the JSON object.
std::expected<Bytes, std::string> encode_fields(const Json& object, std::string_view field) {
    std::uint8_t flags = 0;
    Bytes body;
    const auto pressure = [&](std::string_view key, bool required) -> std::expected<void, std::string> {
        if (!object.contains(std::string(key))) {
            if (required) return fail(member(field, key), "required");
            // A missing mean still takes up its two bytes, so the fields after it keep their
            // offsets.
            put16(body, kNaN);
            return {};
        }
        auto code = sfloat(object[std::string(key)], member(field, key));
        if (!code) return Error(code.error());
        put16(body, *code);
        return {};
    };
    // Unknown names are refused before anything is encoded, so a misspelt optional field gives an
    // error instead of being silently left out.
    for (const auto& [key, item] : object.items()) {
        static constexpr std::array<std::string_view, 8> known{"unit",     "systolic", "diastolic", "mean",
                                                               "taken_at", "pulse",    "user",      "status"};
        if (std::ranges::find(known, key) == known.end()) return fail(member(field, key), "unknown field");
    }
    if (object.contains("unit")) {
        auto unit = text(object["unit"], member(field, "unit"));
        if (!unit || (*unit != "mmHg" && *unit != "kPa")) return fail(member(field, "unit"), "must be mmHg or kPa");
        if (*unit == "kPa") flags |= kKpa;
    }
    using Pressure = std::pair<std::string_view, bool>;  // member, required
    for (const auto& [key, required] :
         {Pressure{"systolic", true}, Pressure{"diastolic", true}, Pressure{"mean", false}})
        if (auto done = pressure(key, required); !done) return Error(done.error());
    if (object.contains("taken_at")) {
        auto taken_at = text(object["taken_at"], member(field, "taken_at"));
        if (!taken_at) return Error(taken_at.error());
        // The standard's calendar: years 1582 to 9999.
        const auto moment = parse_taken_at(*taken_at, 1582, 9999);
        if (!moment) return Error(fmt::format("{}.{}", field, moment.error()));
        flags |= kTimeStamp;
        // The time stamp takes seven bytes: two for the year and one for each of the five other
        // parts.
        put16(body, static_cast<std::uint16_t>(moment->year));
        for (int part : {moment->month, moment->day, moment->hour, moment->minute, moment->second})
            body.push_back(static_cast<std::uint8_t>(part));
    }
    if (object.contains("pulse")) {
        auto code = sfloat(object["pulse"], member(field, "pulse"));
        if (!code) return Error(code.error());
        flags |= kPulse;
        put16(body, *code);
    }
    if (object.contains("user")) {
        auto user = integer(object["user"], member(field, "user"), 0, 255);
        if (!user) return Error(user.error());
        flags |= kUser;
        body.push_back(static_cast<std::uint8_t>(*user));
    }
    if (object.contains("status")) {
        auto status = integer(object["status"], member(field, "status"), 0, 0xFFFF);
        if (!status) return Error(status.error());
        flags |= kStatus;
        put16(body, static_cast<std::uint16_t>(*status));
    }
    Bytes value{flags};
    value.insert(value.end(), body.begin(), body.end());
    return value;
}

/// The object a value reads as, field by field; none when it is not laid out as its flags say.
std::optional<nlohmann::ordered_json> decode_fields(const Bytes& value) {
    if (value.empty()) return std::nullopt;
    const std::uint8_t flags = value[0];
    // One flags byte and three pressures of two bytes each. With a time stamp and a pulse the
    // value must be 7 + 7 + 2 = 16 bytes long.
    std::size_t expected = 7;
    if (flags & kTimeStamp) expected += 7;
    if (flags & kPulse) expected += 2;
    if (flags & kUser) expected += 1;
    if (flags & kStatus) expected += 2;
    // Flag bits without a constant here do not affect the length, so they pass; encoding again
    // drops them, and measurement_json then falls back to hex.
    if (value.size() != expected) return std::nullopt;

    nlohmann::ordered_json out;
    if (flags & kKpa) out["unit"] = "kPa";
    out["systolic"] = sfloat_json(get16(value, 1));
    out["diastolic"] = sfloat_json(get16(value, 3));
    // Left out when it is NaN, since encoding an object without a mean writes the same code.
    if (get16(value, 5) != kNaN) out["mean"] = sfloat_json(get16(value, 5));
    std::size_t at = 7;
    if (flags & kTimeStamp) {
        out["taken_at"] = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", get16(value, at), value[at + 2],
                                      value[at + 3], value[at + 4], value[at + 5], value[at + 6]);
        at += 7;
    }
    if (flags & kPulse) {
        out["pulse"] = sfloat_json(get16(value, at));
        at += 2;
    }
    if (flags & kUser) out["user"] = value[at++];
    if (flags & kStatus) out["status"] = get16(value, at);
    return out;
}

}  // namespace

std::expected<Bytes, std::string> encode_measurement(const nlohmann::json& object, std::string_view field) {
    if (!object.is_object()) return fail(field, "must be an object");
    if (object.contains("value")) {
        if (object.size() != 1) return fail(field, "a raw value takes no other field");
        // The bytes are limited only in number, not checked against their flags, so a scenario can
        // store a value with a broken layout.
        return bounded_hex(object["value"], member(field, "value"), kMaxValueBytes);
    }
    return encode_fields(object, field);
}

nlohmann::ordered_json measurement_json(const Bytes& value) {
    if (auto object = decode_fields(value)) {
        // The field name is empty because an error text from this trial encoding is thrown away.
        const auto again = encode_fields(Json(*object), "");
        // Two codes can mean the same number. 0xF4B0 is 1200 times 0.1 and decodes to 120, which
        // encodes as 0x0078; the bytes differ, so such a value is written as hex.
        if (again && *again == value) return *object;
    }
    nlohmann::ordered_json raw;
    raw["value"] = encode_hex(value);
    return raw;
}

}  // namespace ble::sim
