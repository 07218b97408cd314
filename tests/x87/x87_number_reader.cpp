// The x87 reference reader: the decimal and radix rules over long double,
// unchanged but for the names.
#include "x87_number_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

static_assert(std::numeric_limits<long double>::digits == 64, "the reference needs the x87 80-bit long double");

namespace {

constexpr std::size_t npos = std::string_view::npos;

std::string_view TextFrom(std::string_view text, std::size_t start) {
    return start < text.size() ? text.substr(start) : std::string_view{};
}


// A read position in the text; past the end it shows a NUL, which no rule
// accepts, so every loop stops there.
struct Reader {
    std::string_view text;
    std::size_t pos = 0;

    char Peek() const { return pos < text.size() ? text[pos] : '\0'; }
    void Advance() { ++pos; }
    bool Take(char c) {
        if (pos >= text.size() || text[pos] != c) return false;
        ++pos;
        return true;
    }
    bool TakeAnyOf(std::string_view set) {
        if (pos >= text.size() || set.find(text[pos]) == npos) return false;
        ++pos;
        return true;
    }
};

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int kMantissaDigits = 18;      // what a 64-bit integer holds exactly
constexpr std::int64_t kExponentCap = 9999;
constexpr std::int64_t kMagnitudeLimit = 4933;
constexpr long double kMagnitudeCeiling = 0x1p127L;

// 10^0 .. 10^27 are exact in a 64-bit mantissa (5^27 < 2^63).
constexpr int kExactPowers = 27;
constexpr std::array<long double, kExactPowers + 1> kPowersOfTen = [] {
    std::array<long double, kExactPowers + 1> powers{};
    long double power = 1.0L;
    for (long double& entry : powers) {
        entry = power;
        power *= 10.0L;
    }
    return powers;
}();

long double PowerOfTen(std::int64_t k) {
    return k <= kExactPowers ? kPowersOfTen[std::size_t(k)] : std::pow(10.0L, static_cast<long double>(k));
}

// mantissa * 10^power. Negative powers divide (exact divisors where
// possible); below 10^-4932 the divisor would overflow, so the exact 10^27
// is taken off first and only the last step can land among the denormals.
long double ScaleByPowerOfTen(long double mantissa, std::int64_t power) {
    if (power >= 0) return mantissa * PowerOfTen(power);
    std::int64_t divisorPower = -power;
    while (divisorPower > std::numeric_limits<long double>::max_exponent10) {
        mantissa /= kPowersOfTen[kExactPowers];
        divisorPower -= kExactPowers;
    }
    return mantissa / PowerOfTen(divisorPower);
}

struct DecimalParts {
    std::uint64_t mantissa = 0;
    int mantissaDigits = 0;   // digits taken into the mantissa, from the first significant one
    std::int64_t power = 0;   // value = mantissa * 10^power
    bool anyDigit = false;
};

void TakeDigit(DecimalParts& number, int digit, bool afterPoint) {
    number.anyDigit = true;
    if (number.mantissaDigits == 0 && digit == 0) {
        if (afterPoint) --number.power;  // a leading zero only places the point
        return;
    }
    if (number.mantissaDigits < kMantissaDigits) {
        number.mantissa = number.mantissa * 10 + std::uint64_t(digit);
        ++number.mantissaDigits;
        if (afterPoint) --number.power;
        return;
    }
    if (!afterPoint) ++number.power;  // digits past the 18th count as zeros
}

// Digits with at most one "."; a second "." ends the number.
void ReadDigits(Reader& reader, DecimalParts& number) {
    bool afterPoint = false;
    for (;; reader.Advance()) {
        const char c = reader.Peek();
        if (IsDecimalDigit(c)) {
            TakeDigit(number, c - '0', afterPoint);
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
        } else {
            return;
        }
    }
}

// "E", "e", "D" or "d", one optional sign, digits; capped at 9999 as it is
// read, so no digit string can overflow it.
std::int64_t ReadExponent(Reader& reader) {
    if (!reader.TakeAnyOf("EeDd")) return 0;
    const bool negative = reader.Take('-');
    if (!negative) reader.Take('+');
    std::int64_t exponent = 0;
    for (; IsDecimalDigit(reader.Peek()); reader.Advance()) {
        exponent = std::min(exponent * 10 + (reader.Peek() - '0'), kExponentCap);
    }
    return negative ? -exponent : exponent;
}

long double DecimalValue(const DecimalParts& number) {
    if (number.mantissa == 0) return 0.0L;
    // The place of the decimal point counted from the first significant digit.
    const std::int64_t magnitude = number.mantissaDigits + number.power;
    if (magnitude >= kMagnitudeLimit) return kMagnitudeCeiling;
    if (magnitude <= -kMagnitudeLimit) return 0.0L;
    return ScaleByPowerOfTen(static_cast<long double>(number.mantissa), number.power);
}

long double ReadDecimal(Reader& reader) {
    const bool negative = reader.Take('-');
    if (!negative) reader.Take('+');
    DecimalParts number;
    ReadDigits(reader, number);
    number.power += ReadExponent(reader);
    if (!number.anyDigit) return 0.0L;
    const long double value = DecimalValue(number);
    return negative ? -value : value;
}

enum class TypeMark { None, Percent, Ampersand, DoubleAmpersand, Question };

struct TypeMarkText {
    std::string_view text;
    TypeMark mark;
};
// Longest first, so "&&" is not read as "&".
constexpr TypeMarkText kTypeMarks[] = {
    {"&&", TypeMark::DoubleAmpersand}, {"&", TypeMark::Ampersand}, {"???", TypeMark::Question},
    {"??", TypeMark::Question},        {"?", TypeMark::Question},  {"%", TypeMark::Percent},
};

TypeMark ReadTypeMark(Reader& reader) {
    const std::string_view rest = TextFrom(reader.text, reader.pos);
    for (const TypeMarkText& entry : kTypeMarks) {
        if (rest.substr(0, entry.text.size()) == entry.text) {
            reader.pos += entry.text.size();
            return entry.mark;
        }
    }
    return TypeMark::None;
}

struct BaseMark {
    char mark;
    int base;
};
constexpr BaseMark kBaseMarks[] = {
    {'H', 16}, {'h', 16}, {'B', 2}, {'b', 2}, {'O', 8}, {'o', 8}, {'Q', 8}, {'q', 8},
};

// The base the character after "&" names; any other character leaves base 8
// and stays to be read as a digit.
int ReadBase(Reader& reader) {
    for (const BaseMark& entry : kBaseMarks) {
        if (reader.Take(entry.mark)) return entry.base;
    }
    return 8;
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return std::numeric_limits<int>::max();
}

constexpr std::uint64_t kBit63 = std::uint64_t(1) << 63;

// The sign rules, the first that applies wins.
std::uint64_t ExtendSign(std::uint64_t value, bool leadingZero, TypeMark mark) {
    if (mark == TypeMark::Question) return (value & kBit63) ? 0 : value;
    if (leadingZero) return value;
    if ((value & kBit63) || value >= (std::uint64_t(1) << 32) || mark == TypeMark::DoubleAmpersand) return value;
    if (value >= 0x10000) return (value & 0x80000000u) ? value | 0xFFFFFFFF00000000u : value;
    if (mark == TypeMark::Ampersand) return value;
    return (value & 0x8000u) ? value | 0xFFFFFFFFFFFF0000u : value;
}

long double ReadRadix(Reader& reader) {
    const int base = ReadBase(reader);
    const bool leadingZero = reader.Peek() == '0';
    std::uint64_t value = 0;
    bool anyDigit = false;
    bool overflow = false;
    for (int digit; (digit = DigitValue(reader.Peek())) < base; reader.Advance()) {
        anyDigit = true;
        const auto d = std::uint64_t(digit);
        overflow = overflow || value > (std::numeric_limits<std::uint64_t>::max() - d) / std::uint64_t(base);
        if (!overflow) value = value * std::uint64_t(base) + d;
    }
    const TypeMark mark = ReadTypeMark(reader);
    if (!anyDigit || overflow) return 0.0L;
    // Two's complement; the conversion to a signed integer is modular.
    return static_cast<long double>(static_cast<std::int64_t>(ExtendSign(value, leadingZero, mark)));
}

}  // namespace

long double X87NumberFromText(std::string_view text) {
    Reader reader{text};
    while (reader.TakeAnyOf(" \t\r\n")) {
    }
    return reader.Take('&') ? ReadRadix(reader) : ReadDecimal(reader);
}

long double X87PowerOfTen(int k) { return PowerOfTen(k); }

std::int32_t X87RoundToInt32(long double value) {
    // nearbyint rounds halves to even under the default rounding mode.
    const long double rounded = std::nearbyint(value);
    constexpr auto low = static_cast<long double>(std::numeric_limits<std::int32_t>::min());
    constexpr auto high = static_cast<long double>(std::numeric_limits<std::int32_t>::max());
    if (!(rounded >= low && rounded <= high)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}

ExtendedBits X87Bits(long double value) {
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &value, sizeof value);
    ExtendedBits bits;
    std::memcpy(&bits.mantissa, bytes, 8);
    bits.signExponent = std::uint16_t(bytes[8] | (bytes[9] << 8));
    return bits;
}
