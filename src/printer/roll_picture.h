// The roll's pictures: what the window, SAVE and serialdots-render show of
// a printer's paper, every dot a cell of CellOf(geometry), painted by the
// one painter.
//   PrintEscPos            a burst printed on fresh paper, its dots
//   EscPosRowsPixelBuffer  rows of dots as a PixelBuffer
//   ReceiptPicture         a receipt's picture for saving, bounded
//   DrawRollPicture        the window's picture of the roll, painted where it changed
//   EscPosRasterPicture    one burst's page on the window's raster (live frames)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/dot_mask.h"
#include "display/geometry.h"
#include "display/viewport.h"
#include "printer/escpos.h"

// A fresh printer fed the burst (after the geometry's SKIP) to its end: the
// whole page, its dots kept down to `rowsKept` rows.
struct EscPosPage {
    std::int32_t width;
    std::int64_t height;
    DotMask dots;
};
EscPosPage PrintEscPos(std::string_view burst, const Geometry& geometry, std::int64_t rowsKept);

// Rows of a roll as a PixelBuffer, each dot a cell of CellOf(geometry), at
// least one dot row tall.
std::string EscPosRowsPixelBuffer(const DotMask& rows, const Geometry& geometry);

// A receipt's picture for saving: its rows as a PixelBuffer (each dot a
// cell of CellOf(geometry)), at most `maxBytes` of pixels: its first rows
// the printer still holds. `cut` when that is not the whole receipt; no
// pixels at all when the printer holds none of its rows.
struct EscPosReceiptPicture {
    std::string pixels;
    std::int64_t first = 0, rows = 0;  // the receipt's rows drawn, from its top
    std::int64_t mostRows = 0;         // what maxBytes holds
    bool cut = false;
};
EscPosReceiptPicture ReceiptPicture(const EscPosPrinter& printer, const EscPosReceipt& receipt,
                                    const Geometry& geometry, std::int64_t maxBytes);

// The window's picture of a roll, kept from burst to burst so that it can
// be scrolled: the roll from row `top` to its end in bands of whole rows
// (each starting at a multiple of the band's rows on the roll, the first
// perhaps later), every dot a cell of CellOf(geometry), as wide as the
// paper. Its last row is cut where the window's 480 pixel rows end when
// they show the newest rows, so that its last 480 pixel rows (all of it
// while it is shorter) are the window's picture of the newest rows.
struct EscPosRollPicture {
    std::int64_t top = 0;                // the roll's row at the picture's top
    std::vector<std::int64_t> bandRows;  // the roll's row at each band's top
    std::int64_t settled = 0;            // the printer's SettledRows() when drawn
    PictureBands picture;
};

// The roll's picture from row `top`, painted where it changed: the bands
// of `before` whose rows were settled when it was drawn are taken over.
EscPosRollPicture DrawRollPicture(const EscPosPrinter& printer, const Geometry& geometry, std::int64_t top,
                                  const EscPosRollPicture& before);

// The window's picture of one burst printed on fresh paper (live frames).
std::string EscPosRasterPicture(std::string_view burst, const Geometry& geometry);
