// Extended arithmetic on integers: products and quotients are formed exactly
// (or with a sticky bit for what lies below) and then rounded once.
#include "words/extended.h"

#include <bit>
#include <cstdint>

namespace {

constexpr std::uint64_t kTopBit = std::uint64_t(1) << 63;
constexpr std::int32_t kBias = 16383 + 63;  // biased exponent of a normal number = exponent + kBias

// A 128-bit unsigned integer.
struct Wide {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

int BitLength(std::uint64_t v) { return int(std::bit_width(v)); }

int BitLength(Wide v) { return v.high != 0 ? 64 + BitLength(v.high) : BitLength(v.low); }

bool Bit(Wide v, std::int64_t i) {
    if (i < 0 || i >= 128) return false;
    return i >= 64 ? (v.high >> (i - 64)) & 1 : (v.low >> i) & 1;
}

// Whether any bit below position i is set.
bool AnyBelow(Wide v, std::int64_t i) {
    if (i <= 0) return false;
    if (i >= 128) return v.high != 0 || v.low != 0;
    if (i >= 64) return v.low != 0 || (i > 64 && (v.high << (128 - i)) != 0);
    return (v.low << (64 - i)) != 0;
}

// v >> shift for 1 <= shift; the caller makes sure the result fits 64 bits.
std::uint64_t ShiftDown(Wide v, std::int64_t shift) {
    if (shift >= 128) return 0;
    if (shift >= 64) return v.high >> (shift - 64);
    return (v.low >> shift) | (v.high << (64 - shift));
}

Wide MultiplyWide(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow;
    const std::uint64_t highLow = aHigh * bLow;
    const std::uint64_t lowHigh = aLow * bHigh;
    const std::uint64_t highHigh = aHigh * bHigh;
    const std::uint64_t middle = (lowLow >> 32) + (highLow & 0xFFFFFFFFu) + (lowHigh & 0xFFFFFFFFu);
    return {highHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32), (middle << 32) | (lowLow & 0xFFFFFFFFu)};
}

Extended Zero(bool negative) { return {negative, 0, 0}; }
Extended Infinity(bool negative) { return {negative, kTopBit, kExtendedMaxExponent + 1}; }

// value * 2^exponent, where `sticky` says that non-zero bits below `value`
// were already cut off; rounded once to the 64-bit mantissa, or to the
// denormal grid below the normal range.
Extended Round(bool negative, Wide value, bool sticky, std::int64_t exponent) {
    const int length = BitLength(value);
    if (length == 0) return Zero(negative);
    std::int64_t shift = length - 64;
    if (exponent + shift < kExtendedMinExponent) shift = kExtendedMinExponent - exponent;
    if (shift <= 0) {
        // Fits without loss (only when nothing was cut: value has at most 64 bits).
        return {negative, value.low << -shift, std::int32_t(exponent + shift)};
    }
    std::uint64_t mantissa = ShiftDown(value, shift);
    const bool half = Bit(value, shift - 1);
    const bool below = sticky || AnyBelow(value, shift - 1);
    exponent += shift;
    if (half && (below || (mantissa & 1))) {
        ++mantissa;
        if (mantissa == 0) {  // carried out of 64 bits
            mantissa = kTopBit;
            ++exponent;
        }
    }
    if (mantissa == 0) return Zero(negative);
    if (exponent > kExtendedMaxExponent) return Infinity(negative);
    return {negative, mantissa, std::int32_t(exponent)};
}

// The mantissa shifted up to bit 63, with the exponent taken down to match
// (below the normal range if need be: the exponent here is wide).
void Normalize(std::uint64_t& mantissa, std::int64_t& exponent) {
    const int shift = 64 - BitLength(mantissa);
    mantissa <<= shift;
    exponent -= shift;
}

}  // namespace

Extended ExtendedFromInteger(std::uint64_t magnitude, bool negative) {
    return Round(negative, Wide{0, magnitude}, false, 0);
}

Extended ExtendedFromInteger(std::int64_t value) {
    // The magnitude of INT64_MIN is 2^63, which the unsigned negation gives.
    const bool negative = value < 0;
    const std::uint64_t magnitude = negative ? 0 - std::uint64_t(value) : std::uint64_t(value);
    return ExtendedFromInteger(magnitude, negative);
}

bool IsInfinite(Extended a) { return a.exponent > kExtendedMaxExponent; }

Extended NegateExtended(Extended a) {
    a.negative = !a.negative;
    return a;
}

Extended MultiplyExtended(Extended a, Extended b) {
    const bool negative = a.negative != b.negative;
    if (IsInfinite(a) || IsInfinite(b)) return Infinity(negative);
    return Round(negative, MultiplyWide(a.mantissa, b.mantissa), false, std::int64_t(a.exponent) + b.exponent);
}

Extended DivideExtended(Extended a, Extended b) {
    const bool negative = a.negative != b.negative;
    if (IsInfinite(a) || b.mantissa == 0) return Infinity(negative);
    if (a.mantissa == 0 || IsInfinite(b)) return Zero(negative);
    std::uint64_t numerator = a.mantissa, divisor = b.mantissa;
    std::int64_t numeratorExponent = a.exponent, divisorExponent = b.exponent;
    Normalize(numerator, numeratorExponent);
    Normalize(divisor, divisorExponent);
    // Long division, one quotient bit at a time: floor(numerator * 2^66 /
    // divisor) has 66 or 67 bits, two more than the mantissa keeps, and the
    // remainder says whether anything lies below them.
    constexpr int kExtraBits = 66;
    Wide quotient{0, numerator >= divisor ? 1u : 0u};
    std::uint64_t remainder = numerator - (quotient.low != 0 ? divisor : 0);
    for (int i = 0; i < kExtraBits; ++i) {
        const bool carry = (remainder & kTopBit) != 0;  // remainder * 2 needs a 65th bit
        remainder <<= 1;
        quotient.high = (quotient.high << 1) | (quotient.low >> 63);
        quotient.low <<= 1;
        if (carry || remainder >= divisor) {
            remainder -= divisor;  // modulo 2^64, right also when the 65th bit was set
            quotient.low |= 1;
        }
    }
    return Round(negative, quotient, remainder != 0, numeratorExponent - divisorExponent - kExtraBits);
}

ExtendedBits EncodeExtended(Extended a) {
    const std::uint16_t sign = a.negative ? 0x8000 : 0;
    if (a.mantissa == 0) return {sign, 0};
    if (IsInfinite(a)) return {std::uint16_t(sign | 0x7FFF), kTopBit};
    const bool normal = (a.mantissa & kTopBit) != 0;
    return {std::uint16_t(sign | (normal ? a.exponent + kBias : 0)), a.mantissa};
}

Extended DecodeExtended(ExtendedBits bits) {
    const bool negative = (bits.signExponent & 0x8000) != 0;
    const std::int32_t biased = bits.signExponent & 0x7FFF;
    if (biased == 0x7FFF) return Infinity(negative);
    if (bits.mantissa == 0) return Zero(negative);
    // A biased exponent of 0 and of 1 both scale by 2^-16445 (denormals).
    return {negative, bits.mantissa, biased == 0 ? kExtendedMinExponent : biased - kBias};
}
