// The label printer's text: its fonts and field blocks, drawn unturned into
// a mask (the label turns and places it).
//   ^A0        the scalable font at any height and width: Debian's DejaVu
//              Sans Condensed Bold (zpl_font.py), drawn by stb_truetype
//   ^AA-^AH    the bitmap fonts at their matrix sizes (A 9 x 5, B 11 x 7,
//              C and D 18 x 10, E 28 x 15, F 26 x 13, G 60 x 40, H 21 x 13
//              dots, height x width) times whole magnifications 1 to 10,
//              drawn from the receipt printer's Terminus glyphs (font.h)
//   ^FB        field blocks: width, lines, spacing, justification, wrapping
//   ^CI        the bytes of field data as characters: 0 and 13 (code page
//              850 above 0x7F), 27 (code page 1252), 28 (UTF-8)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "display/dot_mask.h"

namespace zpl {

struct Font {
    char name = '0';  // '0' or 'A'-'H'
    int height = 9, width = 5;  // dots, as ^A gives them (width 0: as the height asks)
};

struct Block {
    int width = 0;        // 0: no block (one line, as wide as its text)
    int lines = 1;        // 1 to 9999
    int spacing = 0;      // dots added between lines (may be negative)
    char justify = 'L';   // L, C, R, J
    int hanging = 0;      // indent of every line but the first
    bool cut = false;     // ^TB: text beyond the last line is not printed
};

// Which fonts ^A names; a font unknown is drawn as ^A0, as the printer does
// with a font it has not.
bool KnownFont(char name);

// The field data's bytes as characters by ^CI's encoding.
std::u32string Characters(std::string_view bytes, int encoding);
bool KnownEncoding(int encoding);

// A line of text (no block) or a field block, with its baseline: the row of
// the last line's baseline, from the mask's top (^FT places it).
struct Text {
    DotMask dots{0, 0};
    int baseline = 0;
};
// Nothing (a 0 x 0 mask) when it would take more than `maxDots` dots.
Text DrawText(const std::u32string& text, const Font& font, const Block& block, std::int64_t maxDots);

// The size ^A gives a bitmap font: its matrix times the magnification
// nearest the height and width asked.
Font BitmapFontSize(char name, int height, int width);

}  // namespace zpl
