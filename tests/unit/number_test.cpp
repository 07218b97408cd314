// The number reader behind BAUD, and the rounding of its value to the speed.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>

#include "words/number_reader.h"
#include "words/powers_of_ten.h"
#include "hard_number_cases.h"
#include "power_of_ten_digest.h"

void PrintTo(const Extended& value, std::ostream* out) {
    *out << (value.negative ? "-" : "+") << std::hex << "0x" << value.mantissa << std::dec << " * 2^" << value.exponent;
}

namespace {

// Expected values are written as doubles, integers or mantissa and exponent,
// all exact on every platform, and turned into Extended here, independently
// of the reader's own arithmetic.
constexpr Extended Normalized(bool negative, std::uint64_t mantissa, std::int32_t exponent) {
    if (mantissa == 0) return {negative, 0, 0};
    while (!(mantissa >> 63)) {
        mantissa <<= 1;
        --exponent;
    }
    return {negative, mantissa, exponent};
}

// A double's value exactly (normal doubles only, which is all the tables use).
constexpr Extended X(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const auto biased = std::int32_t((bits >> 52) & 0x7FF);
    if (biased == 0) return {negative, 0, 0};
    return Normalized(negative, (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52), biased - 1075);
}

constexpr Extended Integer(std::int64_t value) {
    return Normalized(value < 0, value < 0 ? 0 - std::uint64_t(value) : std::uint64_t(value), 0);
}

// Within 2^-50 of each other, relative to the larger: the closeness asked
// of values whose powers of ten are rounded. Worked out on the mantissas,
// so that it holds whatever the platform's long double is.
bool Close(Extended a, Extended b) {
    if (a.negative != b.negative || a.mantissa == 0 || b.mantissa == 0) return false;
    a = Normalized(a.negative, a.mantissa, a.exponent);
    b = Normalized(b.negative, b.mantissa, b.exponent);
    if (a.exponent < b.exponent) std::swap(a, b);
    if (a.exponent - b.exponent > 1) return false;
    const std::uint64_t smaller = b.mantissa >> (a.exponent - b.exponent);
    const std::uint64_t difference = a.mantissa > smaller ? a.mantissa - smaller : smaller - a.mantissa;
    return difference <= a.mantissa >> 50;
}

constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr Extended kCeiling = X(0x1p127);  // what a decimal magnitude of 4933 or more gives

struct ExactCase {
    const char* text;
    Extended expected;
};

// Values that the reader must hit exactly: every operation on the way is
// exact or a single correctly rounded step.
constexpr ExactCase kDecimalCases[] = {
    // Plain decimals, signs, and where reading stops.
    {"2400", X(2400.0)}, {"+2400", X(2400.0)}, {"-300", X(-300.0)}, {"2400BPS", X(2400.0)}, {"1,5", X(1.0)},
    {"1.5.3", X(1.5)}, {"-.5", X(-0.5)}, {".25", X(0.25)}, {"1.", X(1.0)}, {" 4 2", X(4.0)},
    // Nothing to read gives 0.
    {"", X(0.0)}, {"FAST", X(0.0)}, {"-", X(0.0)}, {"+", X(0.0)}, {".", X(0.0)}, {"+-5", X(0.0)}, {"--5", X(0.0)},
    // Blanks skipped at the start: space, tab, CR, LF, and nothing else.
    {" \t\r\n42", X(42.0)}, {"   ", X(0.0)}, {"\v42", X(0.0)},
    // Exponents: E, e, D, d, one optional sign; no digits means 0.
    {"1.152E5", X(115200.0)}, {"1152e2", X(115200.0)}, {"1.152D5", X(115200.0)}, {"1.152d5", X(115200.0)},
    {"2E+3", X(2000.0)}, {"25E-1", X(2.5)}, {"5E", X(5.0)}, {"5E+", X(5.0)}, {"5D-", X(5.0)},
    {"1152d-1", Normalized(false, 0xE666666666666666, -57) /* 115.2 */},
    {"1E+-5", X(1.0)}, {"1E5X", X(1e5)}, {"1e5.5", X(1e5)}, {"1E0000000000000000000000000005", X(1e5)},
    {"E5", X(0.0)}, {".E5", X(0.0)}, {"-E5", X(0.0)},
    // Only the first 18 significant digits count; later ones are zeros.
    {"1234567890123456789", Integer(1234567890123456780)},
    {"0000000000001234567890123456789", Integer(1234567890123456780)},
    {"12345678901234567890123E-5", Integer(123456789012345678)},
    {"123456789012345678.9", Integer(123456789012345678)},
    {"1.0000000000000000009", X(1.0)},
    {"0.000123456789012345678999", Normalized(false, 0x81742DF0C05BA1FA, -76) /* 1.23456789012345678e-4 */},
    {"0.0000000000000000000001", Normalized(false, 0xF1C90080BAF72CB1, -137) /* 1e-22 */},
    // Decimal magnitude 4933 or more gives 2^127, -4933 or less gives 0.
    {"1E4932", kCeiling}, {"0.1E4933", kCeiling}, {"100E4930", kCeiling}, {"-1E4932", X(-0x1p127)},
    {"1E99999", kCeiling}, {"1E99999999999999999999999", kCeiling},
    {"1E-4934", X(0.0)}, {"0.01E-4932", X(0.0)}, {"1E-99999", X(0.0)}, {"0E99999", X(0.0)}, {"0.000E5000", X(0.0)},
};

TEST(NumberFromText, DecimalTexts) {
    for (const ExactCase& c : kDecimalCases) {
        EXPECT_EQ(NumberFromText(c.text), c.expected) << "text [" << c.text << "]";
    }
}

// Neither overflow nor underflow on the way, and close to the nearest value.
TEST(NumberFromText, FarFromOne) {
    for (const NearNumberCase& c : NearNumberCases()) {
        const Extended value = NumberFromText(c.text);
        EXPECT_TRUE(Close(value, DecodeExtended(c.nearest)))
            << "text [" << c.text.substr(0, 60) << "] gave " << testing::PrintToString(value) << ", not near "
            << c.value;
    }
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
        EXPECT_EQ(NumberFromText(c.text), Integer(c.expected)) << "text [" << c.text << "]";
    }
}

TEST(NumberFromText, BinaryOverflowAtBit65) {
    EXPECT_EQ(NumberFromText("&B" + std::string(64, '1')), X(-1.0));
    EXPECT_EQ(NumberFromText("&B" + std::string(65, '1')), X(0.0));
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

// The same bits on every platform, for the texts where extended precision
// is hardest to get right.
TEST(NumberFromText, HardCasesGiveTheX87Bits) {
    for (const HardNumberCase& c : HardNumberCases()) {
        EXPECT_EQ(EncodeExtended(NumberFromText(c.text)), c.bits) << "text [" << c.text.substr(0, 60) << "]";
    }
}

// Every power of ten the reader scales by, computed here as on any other
// platform, is the x87 reader's (whose digest the x87 test checks).
TEST(PowerOfTen, WholeTableIsTheX87One) {
    EXPECT_EQ(PowersOfTenDigest([](int k) { return EncodeExtended(PowerOfTen(k)); }), kX87PowersOfTenDigest);
}

}  // namespace
