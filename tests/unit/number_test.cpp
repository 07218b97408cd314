// The number reader behind BAUD, and the rounding of its value to the speed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "app/options.h"

namespace {

constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr long double kCeiling = 0x1p127L;  // what a decimal magnitude of 4933 or more gives

struct ExactCase {
    const char* text;
    long double expected;
};

// Values that the reader must hit exactly: every operation on the way is
// exact or a single correctly rounded step.
constexpr ExactCase kDecimalCases[] = {
    // Plain decimals, signs, and where reading stops.
    {"2400", 2400.0L}, {"+2400", 2400.0L}, {"-300", -300.0L}, {"2400BPS", 2400.0L}, {"1,5", 1.0L},
    {"1.5.3", 1.5L}, {"-.5", -0.5L}, {".25", 0.25L}, {"1.", 1.0L}, {" 4 2", 4.0L},
    // Nothing to read gives 0.
    {"", 0.0L}, {"FAST", 0.0L}, {"-", 0.0L}, {"+", 0.0L}, {".", 0.0L}, {"+-5", 0.0L}, {"--5", 0.0L},
    // Blanks skipped at the start: space, tab, CR, LF, and nothing else.
    {" \t\r\n42", 42.0L}, {"   ", 0.0L}, {"\v42", 0.0L},
    // Exponents: E, e, D, d, one optional sign; no digits means 0.
    {"1.152E5", 115200.0L}, {"1152e2", 115200.0L}, {"1.152D5", 115200.0L}, {"1.152d5", 115200.0L},
    {"2E+3", 2000.0L}, {"25E-1", 2.5L}, {"1152d-1", 115.2L}, {"5E", 5.0L}, {"5E+", 5.0L}, {"5D-", 5.0L},
    {"1E+-5", 1.0L}, {"1E5X", 1e5L}, {"1e5.5", 1e5L}, {"1E0000000000000000000000000005", 1e5L},
    {"E5", 0.0L}, {".E5", 0.0L}, {"-E5", 0.0L},
    // Only the first 18 significant digits count; later ones are zeros.
    {"1234567890123456789", 1234567890123456780.0L},
    {"0000000000001234567890123456789", 1234567890123456780.0L},
    {"12345678901234567890123E-5", 123456789012345678.0L},
    {"123456789012345678.9", 123456789012345678.0L},
    {"1.0000000000000000009", 1.0L},
    {"0.000123456789012345678999", 1.23456789012345678e-4L},
    {"0.0000000000000000000001", 1e-22L},
    // Decimal magnitude 4933 or more gives 2^127, -4933 or less gives 0.
    {"1E4932", kCeiling}, {"0.1E4933", kCeiling}, {"100E4930", kCeiling}, {"-1E4932", -kCeiling},
    {"1E99999", kCeiling}, {"1E99999999999999999999999", kCeiling},
    {"1E-4934", 0.0L}, {"0.01E-4932", 0.0L}, {"1E-99999", 0.0L}, {"0E99999", 0.0L}, {"0.000E5000", 0.0L},
};

TEST(NumberFromText, DecimalTexts) {
    for (const ExactCase& c : kDecimalCases) {
        EXPECT_EQ(NumberFromText(c.text), c.expected) << "text [" << c.text << "]";
    }
}

struct NearCase {
    const char* text;
    long double expected;
};

// Far from 1 the powers of ten are no longer exact; these must come out close
// and, above all, neither overflow nor underflow on the way.
constexpr NearCase kFarCases[] = {
    {"1E300", 1e300L},
    {"1E-300", 1e-300L},
    {"-2.5E-4000", -2.5e-4000L},
    {"1E4931", 1e4931L},
    {"9.9E4931", 9.9e4931L},
    {"123456789012345678E4914", 1.23456789012345678e4931L},
    // Magnitude -4932: still read, among the denormals.
    {"1E-4933", 1e-4933L},
    {"0.1E-4932", 1e-4933L},
    // 10^4950 does not fit a long double: the division must be split.
    {"123456789012345678E-4950", 1.23456789012345678e-4933L},
};

void ExpectNear(const std::string& text, long double expected) {
    const long double value = NumberFromText(text);
    EXPECT_NE(value, 0.0L) << "text [" << text << "] underflowed";
    EXPECT_LE(std::fabs(value - expected), std::fabs(expected) * 1e-15L) << "text [" << text << "] gave " << value;
}

TEST(NumberFromText, FarFromOne) {
    for (const NearCase& c : kFarCases) ExpectNear(c.text, c.expected);
}

// An exponent above 9999 counts as 9999, which matters when the digits
// themselves carry thousands of places.
TEST(NumberFromText, ExponentCapMeetsLongDigitStrings) {
    ExpectNear("1" + std::string(5100, '0') + "E-10100", 1e-4899L);
    ExpectNear("0." + std::string(5100, '0') + "1E10100", 1e4898L);
}

struct RadixCase {
    const char* text;
    std::int64_t expected;
};

constexpr RadixCase kRadixCases[] = {
    // Base marks in either case; any other character is an octal digit.
    {"&H1C200", 115200}, {"&h1c200", 115200}, {"&HfF", 255}, {"&B101", 5}, {"&b101", 5},
    {"&O17", 15}, {"&o17", 15}, {"&Q17", 15}, {"&q17", 15}, {"&17", 15},
    {"  &H10", 16}, {"&H1C200XYZ", 115200}, {"&B102", 2}, {"&O78", 7},
    // No digit gives 0.
    {"&", 0}, {"&H", 0}, {"&HG", 0}, {"&8", 0}, {"&A", 0}, {"&H-1", 0}, {"& H10", 0},
    // Below 65536: bit 15 extends unless the mark is "&" or "&&", a "?" mark
    // or a leading "0".
    {"&H7FFF", 32767}, {"&HFFFF", -1}, {"&H8000", -32768}, {"&H8000%", -32768}, {"&177777", -1},
    {"&H8000&", 32768}, {"&HFFFF&", 65535}, {"&H8000&&", 32768}, {"&H8000&&&", 32768},
    {"&H0FFFF", 65535}, {"&H08000", 32768}, {"&0177777", 65535},
    {"&H8000?", 32768}, {"&H8000??", 32768}, {"&H8000???", 32768}, {"&HFFFF?", 65535},
    // 65536 up to 2^32: bit 31 extends, whatever the mark short of "&&" or "?".
    {"&H10000", 65536}, {"&H7FFFFFFF", 2147483647}, {"&H80000000", -2147483648LL},
    {"&HFFFFFFFF", -1}, {"&HFFFFFFFF&", -1}, {"&HFFFFFFFF%", -1},
    {"&HFFFFFFFF&&", 4294967295LL}, {"&H0FFFFFFFF", 4294967295LL}, {"&HFFFFFFFF?", 4294967295LL},
    // 2^32 and up: the 64 bits as they are, as a signed integer; "?" drops bit 63.
    {"&H100000000", 4294967296LL}, {"&H7FFFFFFFFFFFFFFF", kInt64Max}, {"&H8000000000000000", kInt64Min},
    {"&HFFFFFFFFFFFFFFFF", -1}, {"&HFFFFFFFFFFFFFFFF?", 0}, {"&H7FFFFFFFFFFFFFFF?", kInt64Max},
    // More than 64 bits gives 0; leading zeros take no bits.
    {"&H10000000000000000", 0}, {"&H10000000000000000&&", 0}, {"&O1777777777777777777777", -1},
    {"&O2000000000000000000000", 0}, {"&H00000000000000000001", 1},
};

TEST(NumberFromText, RadixTexts) {
    for (const RadixCase& c : kRadixCases) {
        EXPECT_EQ(NumberFromText(c.text), static_cast<long double>(c.expected)) << "text [" << c.text << "]";
    }
}

TEST(NumberFromText, BinaryOverflowAtBit65) {
    EXPECT_EQ(NumberFromText("&B" + std::string(64, '1')), -1.0L);
    EXPECT_EQ(NumberFromText("&B" + std::string(65, '1')), 0.0L);
}

struct SpeedCase {
    const char* text;
    std::int32_t expected;
};

constexpr SpeedCase kSpeedCases[] = {
    // Halves go to the even neighbour, in both directions.
    {"0.5", 0}, {"1.5", 2}, {"2.5", 2}, {"3.5", 4}, {"-0.5", 0}, {"-1.5", -2}, {"-2.5", -2},
    {"2.4999", 2}, {"2.5001", 3}, {"2147483646.5", 2147483646},
    // The edges of the 32-bit range; everything outside is INT32_MIN, never wrapped.
    {"2147483647", kInt32Max}, {"2147483647.4", kInt32Max}, {"2147483647.5", kInt32Min},
    {"-2147483648", kInt32Min}, {"-2147483649", kInt32Min}, {"4294967296", kInt32Min},
    {"4294967297", kInt32Min}, {"1E10", kInt32Min}, {"-1E10", kInt32Min}, {"1E4932", kInt32Min},
    {"&HFFFFFFFF", -1}, {"&HFFFFFFFF&&", kInt32Min},
};

TEST(RoundToInt32, SpeedTexts) {
    for (const SpeedCase& c : kSpeedCases) {
        EXPECT_EQ(RoundToInt32(NumberFromText(c.text)), c.expected) << "text [" << c.text << "]";
    }
}

}  // namespace
