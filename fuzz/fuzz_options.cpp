// The option step on arbitrary command-line text, and the number reader on
// arbitrary text. Reading the options never fails; every number it reads is
// finite, because magnitudes past the extended range are capped; and a word
// named by a newer keyword never sets the port or the speed, whatever its
// value holds: the same text with those words emptied gives the same two.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "words/geometry_words.h"
#include "words/number_reader.h"
#include "words/words.h"

namespace {

bool NamedByNewerKeyword(std::string_view word) {
    std::string name(word.substr(0, word.find('=')));
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const GeometryWord& row : GeometryWords())
        if (row.keyword == name && row.keyword != "POS") return true;
    for (const SettingWord& row : SettingWords())
        if (row.keyword == name) return true;
    return false;
}

// The text with every word named by a newer keyword made empty.
std::string WithoutNamedWords(std::string_view text) {
    std::string kept;
    for (std::size_t start = 0;;) {
        const std::size_t space = text.find(' ', start);
        const std::string_view word = text.substr(start, space == std::string_view::npos ? space : space - start);
        if (!NamedByNewerKeyword(word)) kept += word;
        if (space == std::string_view::npos) break;
        kept += ' ';
        start = space + 1;
    }
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Settings settings = ReadOptions(text);
    const Settings plain = ReadOptions(WithoutNamedWords(text));
    if (settings.PortName != plain.PortName || settings.BaudRate != plain.BaudRate) std::abort();
    if (IsInfinite(NumberFromText(text))) std::abort();
    (void)RoundToInt32(NumberFromText(text));
    (void)CommandLineTail(text);
    return 0;
}
