// What the roll's pictures must equal, drawn the plain way: the tests and
// benchmarks hold the printer's pictures (roll_picture.h) against these.
//   EscPosPixelBuffer     a whole page as a PixelBuffer
//   EscPosWindowPicture   the window's 600 x 480 picture of a roll's newest rows
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "display/geometry.h"
#include "display/painter.h"
#include "display/pixel_buffer.h"
#include "printer/escpos.h"
#include "printer/roll_picture.h"

// Rows of a page as a PixelBuffer, each dot a cell of CellOf(geometry), at
// least one dot row tall.
inline std::string EscPosPixelBuffer(const EscPosPage& page, const Geometry& geometry) {
    const DotCell cell = CellOf(geometry);
    const std::int64_t width = std::int64_t(page.width) * cell.pitchX;
    const std::int64_t height = std::min<std::int64_t>(std::max<std::int64_t>(page.height, 1) * cell.pitchY, INT32_MAX);
    return PaintDots(page.dots, cell, std::int32_t(width), std::int32_t(height));
}

// The window's picture of a roll on the 600 x 480 raster: the paper from
// its top while it fits, then its newest rows.
inline std::string EscPosWindowPicture(const EscPosPrinter& printer, const Geometry& geometry) {
    const std::int64_t shown = DotsDown(geometry, SurfaceHeight);
    const std::int64_t top = std::max<std::int64_t>(printer.Height() - shown, 0);
    return PaintDots(printer.Rows(top, shown), CellOf(geometry), SurfaceWidth, SurfaceHeight);
}
