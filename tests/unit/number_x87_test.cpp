// The portable number reader against the x87 long double reader it
// replaces: the same 80 bits for every text (x86-64 Linux only, where the
// reference builds).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>

#include "words/number_reader.h"
#include "words/powers_of_ten.h"
#include "hard_number_cases.h"
#include "power_of_ten_digest.h"
#include "x87_number_reader.h"

void PrintTo(const ExtendedBits& bits, std::ostream* out) {
    *out << std::hex << "{0x" << bits.signExponent << ", 0x" << bits.mantissa << "}" << std::dec;
}

namespace {

void ExpectSameAsX87(const std::string& text) {
    const long double reference = X87NumberFromText(text);
    const Extended value = NumberFromText(text);
    ASSERT_EQ(EncodeExtended(value), X87Bits(reference)) << "text [" << text.substr(0, 60) << "]";
    ASSERT_EQ(RoundToInt32(value), X87RoundToInt32(reference)) << "text [" << text.substr(0, 60) << "]";
}

// The program's powers of ten are the ones the x87 reader scaled by, and
// the digest every platform checks its table against is theirs.
TEST(NumberX87, PowersOfTenAreTheX87Ones) {
    for (int k = 0; k <= kLargestPowerOfTen; ++k) {
        ASSERT_EQ(EncodeExtended(PowerOfTen(k)), X87Bits(X87PowerOfTen(k))) << "10^" << k;
    }
    EXPECT_EQ(PowersOfTenDigest([](int k) { return X87Bits(X87PowerOfTen(k)); }), kX87PowersOfTenDigest);
}

// 10^k rounded to nearest, the part of the table that is computed, against
// glibc's strtold, which rounds correctly: any fault in the big-integer
// rounding shows here by itself, apart from powl's corrections.
TEST(NumberX87, NearestPowersOfTenAreCorrectlyRounded) {
    for (int k = 0; k <= kLargestPowerOfTen; ++k) {
        const long double reference = std::strtold(("1E" + std::to_string(k)).c_str(), nullptr);
        ASSERT_EQ(EncodeExtended(NearestPowerOfTen(k)), X87Bits(reference)) << "10^" << k;
    }
}

// The hard-case table that every platform checks holds the x87 reader's bits.
TEST(NumberX87, HardCaseTableHoldsTheX87Bits) {
    for (const HardNumberCase& c : HardNumberCases()) {
        EXPECT_EQ(X87Bits(X87NumberFromText(c.text)), c.bits) << "text [" << c.text.substr(0, 60) << "]";
        ExpectSameAsX87(c.text);
    }
}

// The near-case table that every platform checks holds the nearest values
// of what its texts mean, as strtold reads them, and the reader gives the
// x87 reader's bits for the texts themselves.
TEST(NumberX87, NearCaseTableHoldsTheNearestValues) {
    for (const NearNumberCase& c : NearNumberCases()) {
        EXPECT_EQ(X87Bits(std::strtold(c.value, nullptr)), c.nearest) << c.value;
        ExpectSameAsX87(c.text);
    }
}

// Every power the reader can meet, each with mantissas that fill the 18
// digits differently (a power of two, all nines, ties, near the denormals).
TEST(NumberX87, EveryPowerWithAssortedMantissas) {
    constexpr const char* kMantissas[] = {
        "1", "7", "-3", "1152", "65536", "999999999999999999", "123456789012345678", "737869762948382065",
        "100000000000000001", "288230376151711744", "0.5", "-0.000000000000000001",
    };
    for (const char* mantissa : kMantissas) {
        for (int power = -4955; power <= 4935; ++power) {
            ExpectSameAsX87(std::string(mantissa) + "E" + std::to_string(power));
        }
    }
}

// Around every half between -2^31 and 2^31 that matters for the rounding
// to a speed, and past both ends.
TEST(NumberX87, RoundingNearHalvesAndRangeEnds) {
    constexpr const char* kTexts[] = {
        "0.5", "-0.5", "1.5", "-2.5", "0.49999999999999999", "0.50000000000000001", "2147483647.5",
        "2147483647.49999999", "-2147483648.5", "-2147483648.49999999", "2147483648", "-2147483649",
        "9223372036854775807E-18", "&H7FFFFFFF", "&H80000000&&", "&H8000000000000000", "1E-4932", "-1E4931",
    };
    for (const char* text : kTexts) ExpectSameAsX87(text);
}

}  // namespace
