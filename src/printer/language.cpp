// The printer languages told apart by their first commands (language.h).
#include "printer/language.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

using State = LanguageVerdict::State;

struct LanguageRow {
    PrinterLanguage language;
    const char* name;
    std::optional<Layout> layout;  // none: detected, not drawn by this build
};

// The one table of the languages: a language drawn is its layout's row.
constexpr LanguageRow Languages[] = {
    {PrinterLanguage::Zpl, "ZPL", Layout::Zpl},
    {PrinterLanguage::Epl, "EPL", Layout::Epl},
    {PrinterLanguage::Tspl, "TSPL", Layout::Tspl},
    {PrinterLanguage::Cpcl, "CPCL", Layout::Cpcl},
    {PrinterLanguage::EscPos, "ESC/POS", Layout::EscPos},
    {PrinterLanguage::Star, "Star", Layout::Star},
    {PrinterLanguage::Dymo, "DYMO", Layout::Dymo},
};

const LanguageRow& RowOf(PrinterLanguage language) {
    for (const LanguageRow& row : Languages)
        if (row.language == language) return row;
    return Languages[0];
}

constexpr char Esc = 0x1B, Fs = 0x1C, Gs = 0x1D, Rs = 0x1E, Can = 0x18, Syn = 0x16, Etb = 0x17, Dle = 0x10,
               Eot = 0x04, Dc4 = 0x14;

LanguageVerdict Known(PrinterLanguage language) { return {State::Known, language}; }
LanguageVerdict NotKnown() { return {State::Unknown, PrinterLanguage::EscPos}; }
LanguageVerdict More() { return {}; }

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }
bool Upper(char c) { return c >= 'A' && c <= 'Z'; }
bool Alnum(char c) { return Digit(c) || Upper(c) || (c >= 'a' && c <= 'z'); }
bool LineEnd(char c) { return c == '\r' || c == '\n'; }

// The parameter bytes of the commands that open receipts (ESC/POS's) and
// the LabelWriter's (ESC B n, ESC D n, ESC q n, ESC L n n, ESC Q n n,
// ESC f n n), so that the walk over a job's first commands passes over
// them; any other ESC x is taken as two bytes.
int EscParameters(char command) {
    switch (command) {
        case '!': case '-': case 'E': case 'G': case 'M': case 'a': case 't': case 'd': case 'J': case '3':
        case 'R': case '{': case 'V': case ' ': case '=': case 'r': case '%': case 'U': case 'e':
        case 'B': case 'D': case 'q': return 1;
        case '$': case '\\': case 'c': case 'L': case 'Q': case 'f': return 2;
        case 'p': return 3;
        default: return 0;
    }
}

// A job that begins with a control byte: ESC/POS, Star or DYMO, told by
// the first command only one of them has. `whole`: no more bytes come.
LanguageVerdict EscapeJob(std::string_view s, bool whole) {
    std::size_t i = 0;
    while (i < s.size()) {
        const char b = s[i];
        if (b == Esc) {
            if (i + 1 >= s.size()) break;
            const char c = s[i + 1];
            if (c == Esc) return Known(PrinterLanguage::Dymo);  // the LabelWriter's reset: ESC after ESC
            if (c == Gs || c == Rs) return Known(PrinterLanguage::Star);
            if (c == '@') {
                if (i + 2 >= s.size()) break;
                if (s[i + 2] == Can) return Known(PrinterLanguage::Star);
                i += 2;
                continue;
            }
            if (c == '*') {
                if (i + 2 >= s.size()) break;
                // Star's raster mode is ESC * r; ESC/POS's bit image is ESC * m.
                return Known(s[i + 2] == 'r' ? PrinterLanguage::Star : PrinterLanguage::EscPos);
            }
            // An ESC where a parameter would be is the next command: the
            // languages differ in which of these take one.
            i += 2;
            for (int n = EscParameters(c); n > 0 && i < s.size() && s[i] != Esc; --n) ++i;
            continue;
        }
        if (b == Gs || b == Fs) return Known(PrinterLanguage::EscPos);
        if (b == Syn || b == Etb) return Known(PrinterLanguage::Dymo);
        // ESC/POS's real-time requests (DLE EOT n, DLE DC4 ...): a POS
        // system asks for the printer's status before its receipt.
        if (b == Dle) {
            if (i + 1 >= s.size()) break;
            if (s[i + 1] == Eot || s[i + 1] == Dc4) return Known(PrinterLanguage::EscPos);
        }
        // Text before any command only Star or DYMO has: a receipt, as the
        // receipt printer prints it (a label's raster is no text).
        if (b >= 0x21 && b < 0x7F) return Known(PrinterLanguage::EscPos);
        ++i;
    }
    // Commands the three share: the receipt printer's.
    return whole ? Known(PrinterLanguage::EscPos) : More();
}

constexpr std::string_view TsplWords[] = {"SIZE",    "GAP",      "GAPDETECT", "BLINE",   "BLINEDETECT", "AUTODETECT",
                                          "DIRECTION", "REFERENCE", "OFFSET",  "SHIFT",   "SPEED",       "DENSITY",
                                          "CLS",     "SET",      "CODEPAGE",  "COUNTRY", "LIMITFEED",   "HOME",
                                          "FORMFEED", "KILL",    "DOWNLOAD",  "SELFTEST"};

// EPL's commands that are a letter (or two) and then a number: q816,
// Q1218,24, S3, D8, R0,0, I8,A,001, A50,0,0,1,..., GW0,0,102,1, LO10,...
bool EplNumbered(std::string_view line) {
    static constexpr std::string_view Commands[] = {"GW", "GK", "GG", "LO", "LE", "LW", "LS", "FK", "q", "Q",
                                                    "S",  "D",  "R",  "I",  "A",  "B",  "b",  "X",  "P"};
    for (std::string_view command : Commands)
        if (line.size() > command.size() && line.substr(0, command.size()) == command && Digit(line[command.size()]))
            return true;
    return false;
}

// A job that begins with text: one of the label languages, by its first
// command, else none known.
LanguageVerdict TextJob(std::string_view s, bool whole) {
    const char c = s[0];
    if (c == '^' || c == '~') {
        if (s.size() < 3) return whole ? NotKnown() : More();
        return Alnum(s[1]) && Alnum(s[2]) ? Known(PrinterLanguage::Zpl) : NotKnown();
    }
    if (c == '!') {
        if (s.size() < 3) return whole ? NotKnown() : More();
        return s[1] == ' ' && (Digit(s[2]) || s[2] == 'U') ? Known(PrinterLanguage::Cpcl) : NotKnown();
    }
    // The first word, and what follows it.
    std::size_t word = 0;
    while (word < s.size() && Upper(s[word])) ++word;
    if (word == s.size() && !whole) return More();
    const bool wordEnds = word == s.size() || s[word] == ' ' || LineEnd(s[word]);
    if (wordEnds && std::find(std::begin(TsplWords), std::end(TsplWords), s.substr(0, word)) != std::end(TsplWords))
        return Known(PrinterLanguage::Tspl);
    if (s.size() < 2 && !whole) return More();
    const std::string_view line = s.substr(0, std::min(s.size(), s.find_first_of("\r\n")));
    if (EplNumbered(line)) return Known(PrinterLanguage::Epl);
    // The commands that stand alone on their line.
    if (line.size() == s.size() && !whole) return More();
    static constexpr std::string_view Alone[] = {"N", "ZB", "ZT", "JF", "JB", "JC", "O", "OD", "ODP"};
    if (std::find(std::begin(Alone), std::end(Alone), line) != std::end(Alone)) return Known(PrinterLanguage::Epl);
    return NotKnown();
}

}  // namespace

const char* LanguageName(PrinterLanguage language) { return RowOf(language).name; }

std::optional<Layout> LayoutOfLanguage(PrinterLanguage language) { return RowOf(language).layout; }

bool BlankJob(std::string_view bytes) { return std::all_of(bytes.begin(), bytes.end(), Blank); }

LanguageVerdict DetectLanguage(std::string_view first, bool ended) {
    const bool whole = ended || first.size() >= LanguageDetectBytes;
    std::string_view s = first.substr(0, std::min(first.size(), LanguageDetectBytes));
    std::size_t start = 0;
    while (start < s.size() && Blank(s[start])) ++start;
    if (start == s.size()) return whole ? NotKnown() : More();
    s.remove_prefix(start);
    const auto b = static_cast<unsigned char>(s[0]);
    if (b == std::uint8_t(Esc) || b == std::uint8_t(Gs) || b == std::uint8_t(Fs) || b == std::uint8_t(Dle))
        return EscapeJob(s, whole);
    if (b >= 0x21 && b < 0x7F) return TextJob(s, whole);
    return NotKnown();
}

std::string FirstBytesText(std::string_view bytes) {
    std::string text;
    for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 16); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", unsigned(static_cast<unsigned char>(bytes[i])));
        if (!text.empty()) text += ' ';
        text += hex;
    }
    if (bytes.size() > 16) text += " ...";
    return text;
}
