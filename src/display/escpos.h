// The printer page: a receipt printer's command stream (ESC/POS), read the
// way the printer reads it and drawn as the page it prints (POS=ESCPOS).
//
// The page is `geometry.width` dots wide (576 for 80 mm paper, 384 for
// 58 mm) and grows downward from the top as the printer feeds. Each burst
// is a fresh page with the printer just initialised.
//
// What is drawn:
//   text      bytes 0x20-0x7E in a plain built-in font, one 12 x 24-dot cell
//             each (the printer's standard font A); bytes 0x7F-0xFF take a
//             blank cell (a character of the printer's code page). Text
//             that would run past the right edge goes on the next line.
//   ESC * m nL nH d...          8- and 24-dot column images at the printer's
//                               dot proportions (escpos_images.h), placed in
//                               the line like text.
//   GS v 0, GS ( L / GS 8 L (functions 112 store, 50 print)
//                               raster images, printed at once from the top
//                               of the current line; the paper then moves
//                               on by the image's height. Text still in the
//                               line is printed first, as LF would.
//   LF, ESC J n, ESC d n        print the line and feed by the line spacing,
//                               n dots, n lines.
//   ESC 2, ESC 3 n              line spacing 30 dots / n dots.
//   ESC a n                     justification (0 left, 1 centre, 2 right) of
//                               the lines and images that follow.
//   GS L nL nH, GS W nL nH      left margin and printable width, in dots.
//   ESC $ nL nH, ESC \ nL nH    absolute / relative position in the line.
//   ESC @                       initialise: the line's data, the stored
//                               raster and every setting above are dropped.
// As on the printer, ESC a, GS L and GS W act only at the start of a line;
// CR does nothing (the printer's automatic line feed is off), so CR LF ends
// a line once. A line still unprinted when the burst ends is drawn where
// it would print: a printer holds it until the next feed.
//
// Every other command is skipped by its known length and draws nothing
// (styles and sizes, cuts, barcodes, status requests); an unknown ESC, GS
// or FS sequence skips its introducer and command byte. Nothing is read
// outside the burst: a command whose length runs past the end takes the
// bytes that are there, and an image draws the data it has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "display/dot_mask.h"
#include "display/geometry.h"

struct EscPosPage {
    std::int32_t width;   // dots across
    std::int64_t height;  // dots down to the last feed or the lowest printed row, whichever is lower
    DotMask dots;         // the page's top rows, at most as many as asked for
};

// Reads the burst (after the geometry's SKIP) as a command stream and
// prints it on a page geometry.width dots wide. Only the top `rowsKept`
// rows are kept as dots; the height counts the whole page.
EscPosPage PrintEscPos(std::string_view burst, const Geometry& geometry, std::int64_t rowsKept);

// The whole page as a PixelBuffer, each dot a cell of CellOf(geometry), at
// least one dot row tall; rows the page kept no dots for are background.
std::string EscPosPixelBuffer(const EscPosPage& page, const Geometry& geometry);

// The window's picture: the top of the page on the 600 x 480 raster. Rows
// below the raster are not shown.
std::string EscPosRasterPicture(std::string_view burst, const Geometry& geometry);
