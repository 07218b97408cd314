// The option step on arbitrary command-line text, and the number reader on
// arbitrary text. Reading the options never fails; every number it reads is
// finite, because magnitudes past the extended range are capped.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "words/number_reader.h"
#include "words/words.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Settings settings = ReadOptions(text);
    // Keywords are found in upper-cased words, so the layout comes out upper-cased.
    for (char c : settings.Layout)
        if (c >= 'a' && c <= 'z') std::abort();
    if (IsInfinite(NumberFromText(text))) std::abort();
    (void)RoundToInt32(NumberFromText(text));
    (void)CommandLineTail(text);
    return 0;
}
