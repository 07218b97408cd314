// The words as the user reads them, made from the same tables that read
// them (words.h, geometry_words.h): serialdots --help, the manual page and
// the tools' help all list them from here, so none can drift.
#pragma once

#include <string>
#include <vector>

struct WordHelp {
    std::string word;     // "WIDTH=n"
    std::string meaning;  // one sentence or a few, unwrapped
};

// Every word, in the order the help lists them: PORT, BAUD, the geometry's,
// then the others.
std::vector<WordHelp> WordsHelp();

// The list for a terminal: each word, then its meaning wrapped to fit 80
// columns, indented under the words.
std::string WordsHelpText();

// `text` wrapped at `columns`, every line after the first indented by
// `indent` spaces (the first line is the caller's to start).
std::string Wrapped(const std::string& text, std::size_t columns, std::size_t indent);
