#include "words/help.h"

#include <algorithm>
#include <sstream>

#include "words/geometry_words.h"
#include "words/words.h"

namespace {

// The three original words: their rule is the reader's own, not a row.
const WordHelp PortHelp{"PORT=device",
                        "the serial port, e.g. /dev/ttyUSB0 or COM5, or another source (below): tcp:HOST:PORT, "
                        "listen:[ADDRESS:]PORT, pty[:LINK], replay:FILE, \\\\.\\pipe\\NAME; default COM3"};
const WordHelp BaudHelp{"BAUD=speed",
                        "the line speed, default 115200: 1.152E5, &H1C200 (hex), &B... (binary), &O... (octal); "
                        "always 8 data bits, no parity, 1 stop bit, no handshaking"};

constexpr std::size_t WordColumn = 2;
constexpr std::size_t MeaningColumn = 16;

}  // namespace

std::vector<WordHelp> WordsHelp() {
    std::vector<WordHelp> help{PortHelp, BaudHelp};
    for (const GeometryWord& row : GeometryWords())
        help.push_back({std::string(row.keyword) + "=" + std::string(row.form), std::string(row.meaning)});
    for (const SettingWord& row : SettingWords())
        help.push_back({std::string(row.keyword) + "=" + std::string(row.form), std::string(row.meaning)});
    return help;
}

std::string Wrapped(const std::string& text, std::size_t columns, std::size_t indent) {
    std::istringstream words(text);
    std::string out, line, word;
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > columns - indent) {
            out += line + "\n" + std::string(indent, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line;
}

std::string WordsHelpText() {
    std::string text;
    for (const WordHelp& entry : WordsHelp()) {
        std::string head = std::string(WordColumn, ' ') + entry.word;
        // A long word gets its meaning on the next line.
        head += head.size() + 2 > MeaningColumn ? "\n" + std::string(MeaningColumn, ' ')
                                                 : std::string(MeaningColumn - head.size(), ' ');
        text += head + Wrapped(entry.meaning, 80, MeaningColumn) + "\n";
    }
    return text;
}
