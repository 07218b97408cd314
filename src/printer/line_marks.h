// What the line label printers (EPL2, TSPL) draw with the label printers'
// shared painters: text in the bitmap fonts (the Terminus cells of font.h,
// as ZPL's bitmap fonts draw them) or the scalable font, magnified by whole
// dots; barcodes and 2D codes through ZPL's drawing of zint's symbols
// (zpl_codes.h, codes.h); and anything turned about the point a command
// gives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "display/dot_mask.h"
#include "printer/label_canvas.h"
#include "printer/zpl_codes.h"

namespace line_marks {

// The bytes as characters: ASCII, and code page 437 above 0x7F.
std::u32string Characters(std::string_view bytes);

// A line of text, each character a cell `width` x `height` dots, each dot
// of it magnified `timesX` x `timesY`. Nothing (0 x 0) past `maxDots`.
DotMask BitmapText(const std::u32string& text, int width, int height, int timesX, int timesY, std::int64_t maxDots);
// A line of text in the scalable font, `height` dots high (`width` 0: as
// the height asks).
DotMask ScalableText(const std::u32string& text, int height, int width, std::int64_t maxDots);

// A mask magnified by whole dots.
DotMask Magnified(const DotMask& dots, int timesX, int timesY);

// `dots` turned clockwise by `quarters` quarter turns about its top left
// corner standing at (x, y): the mask thing to draw.
CanvasThing TurnedAbout(DotMask dots, int quarters, std::int64_t x, std::int64_t y);

// A barcode or 2D code (zpl_codes.h's kinds), or nothing and why.
std::optional<DotMask> Code(const zpl::Barcode& code, std::string_view data, std::int64_t maxDots, std::string& why);

}  // namespace line_marks
