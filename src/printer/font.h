// The printer's two fonts and its character tables: which glyph a byte
// prints as. The glyphs are Debian's Terminus bitmap font (SIL Open Font
// License 1.1), with GNU Unifont for the few characters it lacks, made into
// a header at build time (cmake/escpos_font.py); the code pages are tables
// of Unicode code points made there from Python's codecs.
//
//   font A  12 x 24 dots (ESC M 0), the printer's standard font;
//   font B   9 x 17 dots (ESC M 1).
//   ESC t n  the table of 0x80-0xFF: 0 PC437, 2 PC850, 3 PC860, 4 PC863,
//            5 PC865, 13 PC857, 14 PC737, 15 ISO 8859-7, 16 WPC1252,
//            17 PC866, 18 PC852, 19 PC858, 40 ISO 8859-15.
//   ESC R n  the international set of 0x20-0x7F (0 USA to 15 China): what
//            the twelve national positions (# $ @ [ \ ] ^ ` { | } ~) hold.
// Bytes 0x00-0x1F and 0x7F are commands, never characters.
#pragma once

#include <cstdint>

namespace printing {

enum class Font { A, B };

struct Glyph {
    const std::uint16_t* rows;  // top to bottom; bit x is dot x of the cell
    int width, height;          // the cell
};

// The glyph `byte` (0x20-0xFF except 0x7F) prints as.
Glyph GlyphOf(Font font, int codePage, int internationalSet, std::uint8_t byte);

// The Unicode character `byte` (0x80-0xFF) is in a code page; a space for
// what the table leaves undefined or as a control character.
std::uint32_t CodePointOf(int codePage, std::uint8_t byte);

// Whether the printer knows the table / set; an unknown one keeps the last.
bool KnownCodePage(int n);
bool KnownInternationalSet(int n);

// The glyph of a Unicode code point in font A or B, or none (rows null):
// for tests and for the text the printer makes itself (barcode HRI).
Glyph GlyphOfCodePoint(Font font, std::uint32_t codePoint);

}  // namespace printing
