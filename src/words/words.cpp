// Command-line options: the option step that fills the settings and the
// recorded command-line text.
#include "words/words.h"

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

#include "words/number_reader.h"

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
    bool keepsCase = false;  // a path: its value is taken as typed, like PORT's
};

bool SetQueue(Settings& settings, std::string_view value) {
    const auto bytes = WholeNumber(value);
    if (!bytes || *bytes < 1 || *bytes > MaxQueueBytes) return false;
    settings.QueueBytes = std::int32_t(*bytes);
    return true;
}

bool SetSave(Settings& settings, std::string_view value) {
    settings.SaveFolder = TrimSpaces(value);
    return !settings.SaveFolder.empty();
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
    {"SAVE", "the name of a folder (made when missing)", SetSave, true},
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
        if (Contains(upper, SettingWords[i].keyword))
            table.settings[i] = std::string(SettingWords[i].keepsCase ? TextFrom(word.portSource, start) : value);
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
    if (settings.geometry.layout == Layout::EscPos) settings.QueueBytes = EscPosQueueBytes;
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
