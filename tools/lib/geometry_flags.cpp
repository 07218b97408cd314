#include "geometry_flags.h"

#include "words/help.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// POS is --layout; every other word is its keyword in lower case.
std::string FlagOf(const GeometryWord& word) {
    if (word.keyword == "POS") return "--layout";
    std::string flag = "--";
    for (char c : word.keyword) flag += char(std::tolower(static_cast<unsigned char>(c)));
    return flag;
}

bool TakesValue(const GeometryWord& word) { return word.keyword != "INVERT"; }

std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Replaces `from` where it starts a word ("POS" in "POS=" but not in "ESCPOS ").
void ReplaceWordStart(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos;) {
        if (at > 0 && std::isalpha(static_cast<unsigned char>(text[at - 1]))) {
            at += from.size();
            continue;
        }
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// "WIDTH=0: WIDTH takes ..." -> "--width 0: --width takes ...".
std::string AsFlags(std::string reason) {
    for (const GeometryWord& word : GeometryWords()) {
        const std::string keyword(word.keyword), flag = FlagOf(word);
        ReplaceWordStart(reason, keyword + "=", flag + " ");
        ReplaceWordStart(reason, keyword + " ", flag + " ");
    }
    return reason;
}

}  // namespace

std::vector<std::string> GeometryFlagsWithValue() {
    std::vector<std::string> flags;
    for (const GeometryWord& word : GeometryWords())
        if (TakesValue(word)) flags.push_back(FlagOf(word));
    return flags;
}

std::vector<std::string> GeometryFlagsWithoutValue() {
    std::vector<std::string> flags;
    for (const GeometryWord& word : GeometryWords())
        if (!TakesValue(word)) flags.push_back(FlagOf(word));
    return flags;
}

// The same rows as the program's --help: each flag with its word's meaning.
std::vector<GeometryFlagHelp> GeometryFlagsHelpRows() {
    std::vector<GeometryFlagHelp> rows;
    for (const GeometryWord& word : GeometryWords()) {
        const std::string_view value = word.keyword == "POS"     ? "LAYOUT"
                                       : word.keyword == "BITS"  ? "ORDER"
                                       : word.keyword == "PIXEL" ? "FORMAT"
                                                                 : "N";
        std::string meaning(word.meaning);
        ReplaceWordStart(meaning, "POS=", "--layout ");
        rows.push_back({FlagOf(word), TakesValue(word) ? std::string(value) : "", meaning});
    }
    return rows;
}

std::string GeometryFlagsHelp() {
    constexpr std::size_t MeaningColumn = 20;
    std::string help;
    for (const GeometryFlagHelp& row : GeometryFlagsHelpRows()) {
        std::string line = "  " + row.flag + (row.argument.empty() ? "" : " " + row.argument);
        line.resize(std::max<std::size_t>(line.size() + 1, MeaningColumn), ' ');
        help += line + Wrapped(row.meaning, 80, MeaningColumn) + "\n";
    }
    return help;
}

bool GeometryFlags::Take(const CommandLineItem& item, std::string& error) {
    for (const GeometryWord& word : GeometryWords()) {
        if (item.option != FlagOf(word)) continue;
        const std::string value = TakesValue(word) ? Upper(item.value) : "1";
        if (word.keyword == "POS" && !LayoutFromName(value) && value != GuessLayoutName)
            error = "unknown layout \"" + item.value +
                    "\" (VERT, HORZ or ROWS), ESCPOS, ZPL, EPL or TSPL for a printer's command stream, or GUESS";
        words_.Give(word.keyword, value);
        return true;
    }
    return false;
}

std::optional<Geometry> GeometryFlags::Resolve(std::string& error) const {
    std::string refusal;
    auto geometry = words_.Resolve(refusal);
    if (!geometry) error = AsFlags(refusal);
    return geometry;
}
