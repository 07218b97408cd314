// Fills a manual page template (docs/*.1.in) with the lists that --help
// prints from the same tables, so the page and the help cannot drift:
//   serialdots-man-page TEMPLATE OUTPUT
// A line "@WORDS@" becomes the program's words, "@GEOMETRY_FLAGS@" the
// tools' geometry flags; "@VERSION@" anywhere becomes the version. Run at
// build time, for the build's own target (through the emulator when cross
// building), since it is the target's tables that the page describes.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

#include "geometry_flags.h"
#include "words/help.h"

#ifndef SERIALDOTS_VERSION
#error "SERIALDOTS_VERSION comes from the build"
#endif

namespace {

// Text as roff reads it: a backslash printed as one, a hyphen that starts an
// option (--layout, -o) as a minus sign, and no line taken for a request.
std::string Roff(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool startsOption = c == '-' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '(' ||
                                               text[i - 1] == '-' || text[i - 1] == '|');
        if (c == '\\') out += "\\e";
        else if (startsOption) out += "\\-";
        else out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

bool IsPlaceholder(const std::string& form) {
    for (char c : form)
        if (!std::islower(static_cast<unsigned char>(c))) return false;
    return !form.empty();
}

// ".TP" items: the word in bold, a value to fill in (n, folder) in italics.
std::string WordsList() {
    std::string roff;
    for (const WordHelp& entry : WordsHelp()) {
        const std::size_t equals = entry.word.find('=');
        const std::string keyword = entry.word.substr(0, equals + 1), form = entry.word.substr(equals + 1);
        roff += ".TP\n";
        roff += IsPlaceholder(form) ? ".BI " + Roff(keyword) + " " + Roff(form) + "\n"
                                    : ".B " + Roff(entry.word) + "\n";
        roff += Roff(entry.meaning) + "\n";
    }
    return roff;
}

std::string GeometryFlagsList() {
    std::string roff;
    for (const GeometryFlagHelp& row : GeometryFlagsHelpRows()) {
        roff += ".TP\n";
        roff += row.argument.empty() ? ".B " + Roff(row.flag) + "\n"
                                     : ".BI \"" + Roff(row.flag) + " \" " + Roff(row.argument) + "\n";
        roff += Roff(row.meaning) + "\n";
    }
    return roff;
}

struct Marker {
    const char* line;
    std::string (*list)();
};
constexpr Marker Markers[] = {{"@WORDS@", WordsList}, {"@GEOMETRY_FLAGS@", GeometryFlagsList}};

std::string Filled(std::istream& page) {
    std::string out, line;
    while (std::getline(page, line)) {
        bool replaced = false;
        for (const Marker& marker : Markers)
            if (line == marker.line) {
                out += marker.list();
                replaced = true;
            }
        if (replaced) continue;
        for (std::size_t at; (at = line.find("@VERSION@")) != std::string::npos;)
            line.replace(at, 9, SERIALDOTS_VERSION);
        out += line + "\n";
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: serialdots-man-page TEMPLATE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "serialdots-man-page: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string page = Filled(in);
    std::ofstream out(argv[2], std::ios::binary);
    if (!(out << page) || !out.flush()) {
        std::fprintf(stderr, "serialdots-man-page: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
