// Command-line text on POSIX: the arguments as given, upper-cased in ASCII only.
#include "words/words.h"

namespace {
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
}  // namespace

OptionWord ConvertOptionWord(std::basic_string_view<OptionChar> word) {
    OptionWord converted{std::string(word), std::string(word)};
    UpperCaseBytes(converted.upper);
    return converted;
}

void UpperCaseBytes(std::string& text) {
    for (char& c : text) c = UpperAscii(c);
}
