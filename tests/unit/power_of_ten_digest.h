// One 64-bit digest (FNV-1a) of the 80 bits of all the powers of ten the
// reader scales by, 10^0 .. 10^4932, so that every platform can check it
// computes the whole table the x87 reader had. The x87 test holds the x87
// reader's own powers to the same digest, so the constant stands for that
// reader's table, not for whatever the program happens to compute.
#pragma once

#include <cstdint>

#include "words/extended.h"
#include "words/powers_of_ten.h"

constexpr std::uint64_t kX87PowersOfTenDigest = 0x39a81b1b3e0171f6;

// The digest of power(0) .. power(kLargestPowerOfTen), each taken as the x87 bytes:
// sign and exponent (little-endian), then the mantissa (little-endian).
template <typename Power>
std::uint64_t PowersOfTenDigest(Power power) {
    std::uint64_t digest = 0xcbf29ce484222325u;
    const auto take = [&digest](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            digest = (digest ^ ((value >> (8 * i)) & 0xFF)) * 0x100000001b3u;
        }
    };
    for (int k = 0; k <= kLargestPowerOfTen; ++k) {
        const ExtendedBits bits = power(k);
        take(bits.signExponent, 2);
        take(bits.mantissa, 8);
    }
    return digest;
}
