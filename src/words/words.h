// The command line's words: how the text is cut into words, which word sets
// which setting, and the settings they give (settings.h), read once at start.
//
// The rule of a word. PORT, BAUD and POS are found anywhere in a word, in any
// letter case, and one word may set two or all three (COMPORT=x sets the
// port; POS=PORTRAIT sets the layout and the port). Every other keyword is a
// word's name: the text before its first "=". Such a word sets that one
// setting and nothing else, so a folder or device path in its value can
// never set a setting it happens to spell (SAVE=~/reports/x).
//
//   ConvertOptionWord   one word of the platform's text: upper-cased, and as typed
//   UpperCaseBytes      upper case, as the keywords are searched
//   ReadOptions         the whole command line into Settings (a refusal in Settings::Refusal)
//   SettingWords        the table of the words set by name (QUEUE, SAVE, FRAME, ...)
//   MarkerFromHex       SYNC's value as bytes
//   CommandLineTail     the command line without the program's own path
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "words/settings.h"

#if defined(_WIN32)
using OptionChar = wchar_t;  // UTF-16, as GetCommandLineW gives it
#else
using OptionChar = char;  // the bytes of argv, as given
#endif
using OptionText = std::basic_string<OptionChar>;

// One word of the command line after the platform's conversion: `upper` is
// the upper-cased byte string that keywords are searched in; `asTyped` is
// where values that name paths are taken from (the same text on Windows; the
// word as typed on POSIX, where paths are case-sensitive).
struct OptionWord {
    std::string upper;
    std::string asTyped;
};

// Platform text services (text_win32.cpp / text_posix.cpp).
OptionWord ConvertOptionWord(std::basic_string_view<OptionChar> word);
void UpperCaseBytes(std::string& text);

// The option step: defaults, then every word from first to last.
Settings ReadOptions(std::basic_string_view<OptionChar> optionText);
// The same for words already converted (the tools' flags, said as words).
Settings ReadOptionWords(std::span<const OptionWord> words);

// The words after the first three that are not the geometry's, one row each.
struct SettingWord {
    std::string_view keyword;
    std::string_view form;     // what follows "=" in the help
    std::string_view allowed;  // for the refusal
    std::string_view meaning;  // for the help and the manual
    bool (*set)(Settings& settings, std::string_view value);
    bool keepsCase = false;  // a path: its value is taken as typed, like PORT's
};
std::span<const SettingWord> SettingWords();

// A capture's word (CLK, SDA, ...) on a bus it does not go with (Bus::None:
// no capture): what it goes with ("BUS=I2C"); nullptr when it fits or is
// no capture word. The words and serialdots-render's flags share it.
const char* CaptureWordGoesWith(std::string_view keyword, capture::Bus bus);

// SYNC's value: an even number of hex digits, 1 to MaxSyncBytes bytes;
// nothing otherwise.
std::optional<std::string> MarkerFromHex(std::string_view hex);

// The command line without the program's own path, cut by the Windows rules
// (leading quote, leading spaces, first character up to a code <= 32).
template <typename Char>
std::basic_string_view<Char> CommandLineTail(std::basic_string_view<Char> line) {
    const Char space = Char(' ');
    std::size_t pos = 0;
    if (line.empty()) return line;
    if (line[0] == Char('"')) {
        std::size_t close = line.find(Char('"'), 1);
        if (close == std::basic_string_view<Char>::npos) return line.substr(line.size());
        pos = close + 1;
        while (pos < line.size() && line[pos] == space) ++pos;
        return line.substr(pos);
    }
    if (line[0] == space) {
        while (pos < line.size() && line[pos] == space) ++pos;
        return line.substr(pos);
    }
    pos = 1;
    while (pos < line.size() && static_cast<std::uint32_t>(line[pos]) > 32) ++pos;
    if (pos < line.size() && line[pos] == space) {
        while (pos < line.size() && line[pos] == space) ++pos;
    }
    return line.substr(pos);
}
