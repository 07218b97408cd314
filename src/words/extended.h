// Extended: a binary floating-point number with a 64-bit mantissa and the
// value range of the x87 80-bit format, computed with integers only, so that
// every platform gets the same bits whatever its own long double is.
//
//   value = (-1)^negative * mantissa * 2^exponent
//
// Normal numbers keep bit 63 of the mantissa set and an exponent from
// kExtendedMinExponent to kExtendedMaxExponent. Below the normal range the
// exponent stays at kExtendedMinExponent and the mantissa loses its top bits
// (the x87 denormals). Zero has mantissa 0 and exponent 0, and keeps its
// sign. Infinity has mantissa 2^63 and kExtendedMaxExponent + 1. There is
// no NaN: the operations below take finite inputs and a non-zero divisor.
//
// Every operation rounds its exact result once, to nearest, ties to even,
// in the 64-bit mantissa or, below the normal range, on the denormal grid.
#pragma once

#include <cstdint>

struct Extended {
    bool negative = false;
    std::uint64_t mantissa = 0;
    std::int32_t exponent = 0;

    // Same representation: -0 and +0 differ, as their bits do.
    friend bool operator==(const Extended&, const Extended&) = default;
};

constexpr std::int32_t kExtendedMinExponent = -16445;  // 2^-16382, the least normal, is 2^63 * 2^-16445
constexpr std::int32_t kExtendedMaxExponent = 16320;   // the greatest finite is (2^64 - 1) * 2^16320

// The integer, exactly (every 64-bit magnitude fits the mantissa).
Extended ExtendedFromInteger(std::uint64_t magnitude, bool negative = false);
Extended ExtendedFromInteger(std::int64_t value);

Extended MultiplyExtended(Extended a, Extended b);
Extended DivideExtended(Extended a, Extended b);
Extended NegateExtended(Extended a);

bool IsInfinite(Extended a);

// The 80-bit x87 encoding (sign and 15-bit biased exponent, then the 64-bit
// mantissa with its explicit top bit), for comparing with that format's bits.
struct ExtendedBits {
    std::uint16_t signExponent = 0;
    std::uint64_t mantissa = 0;

    friend bool operator==(const ExtendedBits&, const ExtendedBits&) = default;
};
ExtendedBits EncodeExtended(Extended a);
Extended DecodeExtended(ExtendedBits bits);
