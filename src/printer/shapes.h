// Shapes painted into a label, clipped to it, for every label printer
// language (zpl_graphics.h, epl.h, tspl.h): boxes, ellipses, diagonal lines
// and masks, with their ink: black, white, or reversing what is there.
//
// Shapes are painted row by row as spans, clipped to the label before any
// dot is touched, so a shape declared far larger than the label costs only
// the label's rows.
#pragma once

#include <cstdint>

#include "display/dot_mask.h"

namespace printing {

enum class Ink { Black, White, Reverse };

// A w x h box at (x, y) with lines t dots thick (filled where t reaches its
// middle), its corners rounded by `rounding` (0 to 8, in eighths of half
// its shorter side).
void PaintBox(DotMask& into, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::int64_t t,
              int rounding, Ink ink);
// An ellipse in the w x h box at (x, y), its line t dots thick (w = h: a circle).
void PaintEllipse(DotMask& into, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::int64_t t,
                  Ink ink);
// A diagonal line in the w x h box at (x, y), t dots wide across: from the
// bottom left to the top right (`rising`), or from the top left.
void PaintDiagonal(DotMask& into, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::int64_t t,
                   bool rising, Ink ink);
// A mask's dots at (x, y).
void PaintMask(DotMask& into, const DotMask& dots, std::int64_t x, std::int64_t y, Ink ink);

// A mask turned clockwise: N as it is, R 90 degrees, I 180, B 270.
DotMask Turned(DotMask dots, char orientation);

}  // namespace printing
