// The powers of ten from exact integers: 10^k = 5^k * 2^k, so 5^k, built up
// one factor of five at a time in 64-bit limbs, gives every mantissa; the
// exponent only adds k.
#include "words/powers_of_ten.h"

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "words/powl_corrections.h"

namespace {

// A natural number in 64-bit limbs, least significant first, the last one
// non-zero.
using Limbs = std::vector<std::uint64_t>;

void MultiplyByFive(Limbs& number) {
    std::uint64_t carry = 0;
    for (std::uint64_t& limb : number) {
        // limb * 5 + carry as high:low, from limb * 4 + limb.
        std::uint64_t low = (limb << 2) + limb;
        std::uint64_t high = (limb >> 62) + (low < limb ? 1 : 0);
        low += carry;
        high += low < carry ? 1 : 0;
        limb = low;
        carry = high;
    }
    if (carry != 0) number.push_back(carry);
}

int BitLength(const Limbs& number) { return 64 * int(number.size() - 1) + int(std::bit_width(number.back())); }

bool Bit(const Limbs& number, int position) { return (number[std::size_t(position / 64)] >> (position % 64)) & 1; }

// Whether any bit below `position` is set.
bool AnyBelow(const Limbs& number, int position) {
    const auto limb = std::size_t(position / 64);
    for (std::size_t i = 0; i < limb; ++i) {
        if (number[i] != 0) return true;
    }
    const int offset = position % 64;
    return offset != 0 && (number[limb] << (64 - offset)) != 0;
}

// The 64 bits from `position` up, which are the number's top bits.
std::uint64_t TopBits(const Limbs& number, int position) {
    const auto limb = std::size_t(position / 64);
    const int offset = position % 64;
    if (offset == 0) return number[limb];
    return (number[limb] >> offset) | (number[limb + 1] << (64 - offset));
}

struct Power {
    std::uint64_t nearest = 0;  // the mantissa of 10^k rounded to nearest
    std::int32_t exponent = 0;
    std::int32_t powlOffset = 0;  // what powl's mantissa adds to it: -1, 0 or +1
};

// number * 2^exponent, rounded to a 64-bit mantissa: to nearest, ties to even.
Power Rounded(const Limbs& number, std::int32_t exponent) {
    const int shift = BitLength(number) - 64;
    if (shift <= 0) return {number[0] << -shift, exponent + shift};
    std::uint64_t mantissa = TopBits(number, shift);
    exponent += shift;
    if (Bit(number, shift - 1) && ((mantissa & 1) != 0 || AnyBelow(number, shift - 1))) {
        ++mantissa;
        if (mantissa == 0) {  // carried out of 64 bits
            mantissa = std::uint64_t(1) << 63;
            ++exponent;
        }
    }
    return {mantissa, exponent};
}

using PowerTable = std::array<Power, kLargestPowerOfTen + 1>;

PowerTable ComputePowers() {
    PowerTable table;
    Limbs fivePower{1};
    fivePower.reserve(180);  // 5^4932 has 11,452 bits
    for (int k = 0; k <= kLargestPowerOfTen; ++k) {
        if (k > 0) MultiplyByFive(fivePower);
        table[std::size_t(k)] = Rounded(fivePower, k);
    }
    for (const std::uint16_t k : kPowlOneAbove) table[k].powlOffset = 1;
    for (const std::uint16_t k : kPowlOneBelow) table[k].powlOffset = -1;
    return table;
}

const PowerTable& Powers() {
    static const PowerTable table = ComputePowers();  // once, on first use, whatever the thread
    return table;
}

}  // namespace

Extended PowerOfTen(int k) {
    const Power& power = Powers()[std::size_t(k)];
    // The offset never carries past the mantissa's ends: the corrections
    // list only powers with the nearest one's exponent.
    return {false, power.nearest + std::uint64_t(std::int64_t(power.powlOffset)), power.exponent};
}

Extended NearestPowerOfTen(int k) {
    const Power& power = Powers()[std::size_t(k)];
    return {false, power.nearest, power.exponent};
}
