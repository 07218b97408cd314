// Command-line options: the option step that fills the settings, the
// recorded command-line text, and the number reader behind BAUD.
#include "app/options.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

static_assert(std::numeric_limits<long double>::digits == 64,
              "NumberFromText needs the x87 80-bit long double (64-bit mantissa); "
              "this compiler's long double is a different format");

namespace {

constexpr std::size_t npos = std::string_view::npos;

// ---------------------------------------------------------------- option step

// Where the value starts in a word: just after the first "=", or the word's
// end when it has none (the value is then empty).
std::size_t ValueStart(std::string_view word) {
    const std::size_t equals = word.find('=');
    return equals == npos ? word.size() : equals + 1;
}

std::string_view TextFrom(std::string_view text, std::size_t start) {
    return start < text.size() ? text.substr(start) : std::string_view{};
}

std::string TrimSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

bool Contains(std::string_view word, std::string_view keyword) { return word.find(keyword) != npos; }

// The words after the first three, one row each: the keyword, what its
// value may be, and how a usable value is set. The geometry's words come
// from its own table (GeometryWords in display/geometry.h).
struct SettingWord {
    std::string_view keyword;
    std::string_view allowed;
    bool (*set)(Settings& settings, std::string_view value);
};

bool SetQueue(Settings& settings, std::string_view value) {
    const auto bytes = WholeNumber(value);
    if (!bytes || *bytes < 1 || *bytes > MaxQueueBytes) return false;
    settings.QueueBytes = std::int32_t(*bytes);
    return true;
}

bool SetFrame(Settings& settings, std::string_view value) {
    const auto bytes = WholeNumber(value);
    if (!bytes || *bytes < 1 || *bytes > MaxFrameBytes) return false;
    settings.frames.bytes = *bytes;
    return true;
}

bool SetGap(Settings& settings, std::string_view value) {
    const auto ms = WholeNumber(value);
    if (!ms || *ms < 1 || *ms > MaxGapMs) return false;
    settings.frames.gapMs = *ms;
    return true;
}

bool SetSync(Settings& settings, std::string_view value) {
    const auto marker = MarkerFromHex(value);
    if (!marker) return false;
    settings.frames.sync = *marker;
    return true;
}

constexpr SettingWord SettingWords[] = {
    {"QUEUE", "a whole number of bytes from 1 to 16777216", SetQueue},
    {"FRAME", "a whole number of bytes from 1 to 16777216", SetFrame},
    {"GAP", "a whole number of milliseconds from 1 to 60000", SetGap},
    {"SYNC", "an even number of hex digits, 2 to 32 (a marker of 1 to 16 bytes, as 55AA)", SetSync},
};

// The last value given for each table word; read once all words are seen.
struct TableValues {
    GeometryText geometry;
    std::optional<std::string> settings[std::size(SettingWords)];
};

// The three keyword tests, in this order, each on the whole upper-cased word:
// one word may set more than one setting. Then the table words, the same way.
void ApplyWord(Settings& settings, TableValues& table, const OptionWord& word) {
    const std::string_view upper = word.upper;
    const std::size_t start = ValueStart(upper);
    const std::string_view value = TextFrom(upper, start);
    if (Contains(upper, "PORT")) settings.PortName = TrimSpaces(TextFrom(word.portSource, start));
    if (Contains(upper, "BAUD")) settings.BaudRate = RoundToInt32(NumberFromText(value));
    if (Contains(upper, "POS")) {
        settings.Layout = TrimSpaces(value);
        UpperCaseBytes(settings.Layout);
    }
    for (const GeometryWord& entry : GeometryWords())
        if (Contains(upper, entry.keyword)) table.geometry.Give(entry.keyword, value);
    for (std::size_t i = 0; i < std::size(SettingWords); ++i)
        if (Contains(upper, SettingWords[i].keyword)) table.settings[i] = std::string(value);
}

std::optional<std::string> GivenValue(const TableValues& table, std::string_view keyword) {
    for (std::size_t i = 0; i < std::size(SettingWords); ++i)
        if (SettingWords[i].keyword == keyword) return table.settings[i];
    return std::nullopt;
}

// The words of the live frame mode that only mean something together.
void CheckFrameWords(Settings& settings, const TableValues& table) {
    const auto frame = GivenValue(table, "FRAME");
    for (std::string_view keyword : {"GAP", "SYNC"}) {
        const auto value = GivenValue(table, keyword);
        if (!value || frame) continue;
        settings.Refusal = std::string(keyword) + "=" + *value + ": " + std::string(keyword) +
                           " goes with FRAME=n, the bytes of one frame";
        return;
    }
    if (frame && settings.geometry.skip >= settings.frames.bytes)
        settings.Refusal = "FRAME=" + *frame + ": FRAME takes more bytes than SKIP drops from each frame (SKIP=" +
                           std::to_string(settings.geometry.skip) + ")";
}

// The table words' values into the settings; the first that cannot be
// used is the refusal.
void ApplyTableValues(Settings& settings, const TableValues& table) {
    if (auto geometry = table.geometry.Resolve(settings.Refusal)) settings.geometry = *geometry;
    for (std::size_t i = 0; i < std::size(SettingWords); ++i) {
        const SettingWord& entry = SettingWords[i];
        if (!table.settings[i] || entry.set(settings, *table.settings[i]) || !settings.Refusal.empty()) continue;
        settings.Refusal = std::string(entry.keyword) + "=" + *table.settings[i] + ": " + std::string(entry.keyword) +
                           " takes " + std::string(entry.allowed);
    }
    if (settings.Refusal.empty()) CheckFrameWords(settings, table);
}

OptionText& StoredOptionText() {
    static OptionText text;
    return text;
}

// ------------------------------------------------------------- number reader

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

Settings ReadOptions(std::basic_string_view<OptionChar> optionText) {
    Settings settings;
    if (optionText.empty()) return settings;
    TableValues table;
    // Every space cuts, so n spaces give n + 1 words, empty ones included.
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = optionText.find(OptionChar(' '), start);
        const std::size_t length = space == npos ? npos : space - start;
        ApplyWord(settings, table, ConvertOptionWord(optionText.substr(start, length)));
        if (space == npos) break;
        start = space + 1;
    }
    ApplyTableValues(settings, table);
    return settings;
}

void SetOptionText(OptionText text) { StoredOptionText() = std::move(text); }

const OptionText& GetOptionText() { return StoredOptionText(); }

long double NumberFromText(std::string_view text) {
    Reader reader{text};
    while (reader.TakeAnyOf(" \t\r\n")) {
    }
    return reader.Take('&') ? ReadRadix(reader) : ReadDecimal(reader);
}

std::int32_t RoundToInt32(long double value) {
    // nearbyint rounds halves to even under the default rounding mode.
    const long double rounded = std::nearbyint(value);
    constexpr auto low = static_cast<long double>(std::numeric_limits<std::int32_t>::min());
    constexpr auto high = static_cast<long double>(std::numeric_limits<std::int32_t>::max());
    if (!(rounded >= low && rounded <= high)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}
