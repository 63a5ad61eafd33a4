#pragma once

#include <cstdint>

namespace standard_bp::codec {

/// What an IEEE-11073 16-bit SFLOAT holds: a number, or one of the five codes that are not.
enum class SfloatKind { number, nan, nres, positive_infinity, negative_infinity, reserved };

struct Sfloat {
    SfloatKind kind = SfloatKind::nan;
    double value = 0;  // mantissa x 10^exponent, when `kind` is `number`

    bool operator==(const Sfloat&) const = default;
};

/// A 4-bit signed exponent over a 12-bit signed mantissa. NaN 0x07FF, NRes 0x0800, +INF 0x07FE,
/// -INF 0x0802 and the reserved 0x0801 are the special codes.
Sfloat decode_sfloat(std::uint16_t raw);

}  // namespace standard_bp::codec
