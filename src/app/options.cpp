// Command-line options: the option step that fills the settings and the
// recorded command-line text.
#include "app/options.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "app/number_reader.h"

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

// The three keyword tests, in this order, each on the whole upper-cased word:
// one word may set more than one setting.
void ApplyWord(Settings& settings, const OptionWord& word) {
    const std::string_view upper = word.upper;
    const std::size_t start = ValueStart(upper);
    const std::string_view value = TextFrom(upper, start);
    if (Contains(upper, "PORT")) settings.PortName = TrimSpaces(TextFrom(word.portSource, start));
    if (Contains(upper, "BAUD")) settings.BaudRate = RoundToInt32(NumberFromText(value));
    if (Contains(upper, "POS")) {
        settings.Layout = TrimSpaces(value);
        UpperCaseBytes(settings.Layout);
    }
}

OptionText& StoredOptionText() {
    static OptionText text;
    return text;
}

}  // namespace

Settings ReadOptions(std::basic_string_view<OptionChar> optionText) {
    Settings settings;
    if (optionText.empty()) return settings;
    // Every space cuts, so n spaces give n + 1 words, empty ones included.
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = optionText.find(OptionChar(' '), start);
        const std::size_t length = space == npos ? npos : space - start;
        ApplyWord(settings, ConvertOptionWord(optionText.substr(start, length)));
        if (space == npos) return settings;
        start = space + 1;
    }
}

void SetOptionText(OptionText text) { StoredOptionText() = std::move(text); }

const OptionText& GetOptionText() { return StoredOptionText(); }
