// Command-line text on Windows: words are upper-cased as UTF-16 and then
// converted to the ANSI code page, as the window system would do it.
#include "words/words.h"

#include <windows.h>

#include "text/ansi_win32.h"

OptionWord ConvertOptionWord(std::basic_string_view<OptionChar> word) {
    std::wstring upper(word);
    if (!upper.empty()) CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    std::string bytes = WideToAnsi(upper);
    return OptionWord{bytes, bytes};
}

void UpperCaseBytes(std::string& text) {
    if (!text.empty()) CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
}
