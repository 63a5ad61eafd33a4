#include "standard_bp/codec/sfloat.h"

#include <cmath>

namespace standard_bp::codec {

Sfloat decode_sfloat(std::uint16_t raw) {
    switch (raw) {
        case 0x07FF:
            return {SfloatKind::nan};
        case 0x0800:
            return {SfloatKind::nres};
        case 0x07FE:
            return {SfloatKind::positive_infinity};
        case 0x0802:
            return {SfloatKind::negative_infinity};
        case 0x0801:
            return {SfloatKind::reserved};
        default:
            break;
    }
    // Both fields are two's complement: 4 bits of exponent over 12 bits of mantissa.
    int exponent = raw >> 12;
    int mantissa = raw & 0x0FFF;
    if (exponent >= 0x8) exponent -= 0x10;
    if (mantissa >= 0x800) mantissa -= 0x1000;
    // Dividing by an exact power of ten gives the double nearest the decimal value.
    const double value = exponent >= 0 ? mantissa * std::pow(10.0, exponent) : mantissa / std::pow(10.0, -exponent);
    return {SfloatKind::number, value};
}

}  // namespace standard_bp::codec
