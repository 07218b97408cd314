#include "printer/font.h"

#include <algorithm>
#include <iterator>

#include "escpos_font_data.h"

namespace printing {

namespace {

const escpos_font::CodePage* CodePageOf(int n) {
    for (const auto& page : escpos_font::CodePages)
        if (page.number == n) return &page;
    return nullptr;
}

const escpos_font::InternationalSet* SetOf(int n) {
    for (const auto& set : escpos_font::InternationalSets)
        if (set.number == n) return &set;
    return nullptr;
}

Glyph GlyphAt(Font font, int index) {
    if (font == Font::A) return {escpos_font::FontA[index], escpos_font::FontAWidth, escpos_font::FontAHeight};
    return {escpos_font::FontB[index], escpos_font::FontBWidth, escpos_font::FontBHeight};
}

}  // namespace

Glyph GlyphOf(Font font, int codePage, int internationalSet, std::uint8_t byte) {
    int index = escpos_font::Ascii[0];  // a space for what is no character
    if (byte >= 0x80) {
        const auto* page = CodePageOf(codePage);
        index = (page ? page : &escpos_font::CodePages[0])->glyphs[byte - 0x80];
    } else if (byte >= 0x20 && byte < 0x7F) {
        index = escpos_font::Ascii[byte - 0x20];
        const auto* positions = std::find(std::begin(escpos_font::NationalPositions),
                                          std::end(escpos_font::NationalPositions), byte);
        const auto* set = SetOf(internationalSet);
        if (set && positions != std::end(escpos_font::NationalPositions))
            index = set->glyphs[positions - std::begin(escpos_font::NationalPositions)];
    }
    return GlyphAt(font, index);
}

std::uint32_t CodePointOf(int codePage, std::uint8_t byte) {
    const auto* page = CodePageOf(codePage);
    if (!page || byte < 0x80) return byte;
    return escpos_font::CodePoints[page->glyphs[byte - 0x80]];
}

bool KnownCodePage(int n) { return CodePageOf(n) != nullptr; }
bool KnownInternationalSet(int n) { return SetOf(n) != nullptr; }

Glyph GlyphOfCodePoint(Font font, std::uint32_t codePoint) {
    const auto* end = std::end(escpos_font::CodePoints);
    const auto* at = std::lower_bound(std::begin(escpos_font::CodePoints), end, codePoint);
    if (at == end || *at != codePoint) return {nullptr, 0, 0};
    return GlyphAt(font, int(at - std::begin(escpos_font::CodePoints)));
}

}  // namespace printing
