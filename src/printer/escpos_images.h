// A receipt printer's image commands: their bytes, the geometry of their
// data and the size of a data dot on paper. The page decoder (escpos.h)
// reads them and serialdots-send writes them; both take the shapes from
// here, and the bytes of an image's data from the byte-to-dot rule
// (geometry.h), so the two cannot disagree.
//
//   ESC * m nL nH d...      column image, n = nL + 256 nH columns:
//                           m = 0, 1: one byte a column (8 dots),
//                           m = 32, 33: three bytes a column (24 dots),
//                           the first byte on top, most significant bit on
//                           top of each byte. A data dot is 2 x 3 paper dots
//                           (m = 0), 1 x 3 (1), 2 x 1 (32) or 1 x 1 (33).
//   GS v 0 m xL xH yL yH d...   raster image, rows of xL + 256 xH bytes,
//                           yL + 256 yH rows, most significant bit on the
//                           left; m = 0 normal, 1 double width, 2 double
//                           height, 3 both (48 to 51 the same).
//   GS ( L pL pH 48 112 48 bx by 49 xL xH yL yH d...
//                           stores a raster of xL + 256 xH dots by
//                           yL + 256 yH rows (rows padded to whole bytes),
//                           each dot bx x by paper dots (1 or 2);
//   GS ( L 2 0 48 50        prints it. GS 8 L has four length bytes
//                           (p1..p4, low first) where GS ( L has two.
//
//   ColumnModeOf, ColumnImageBytes, ColumnImageGeometry   ESC *'s modes, data size and geometry
//   RasterImageGeometry, RasterDotSize                    GS v 0's geometry and dot size
//   ColumnImageHeader, RasterImageHeader                  the commands' bytes, for the encoders
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "display/geometry.h"
#include "printer/dot_size.h"

namespace escpos {

inline constexpr char LF = 0x0A, CR = 0x0D, ESC = 0x1B, GS = 0x1D, FS = 0x1C, DLE = 0x10;

// How big one data dot is on paper (shared with other printer languages).
using printing::DotSize;

// One mode of ESC *.
struct ColumnMode {
    int m;
    int dotsPerColumn;  // 8 or 24
    DotSize dot;
};
std::optional<ColumnMode> ColumnModeOf(int m);

// Bytes of data of an ESC * image of `columns` columns.
std::int64_t ColumnImageBytes(const ColumnMode& mode, std::int64_t columns);

// The data of an ESC * image as a geometry: one band of `columns` columns.
Geometry ColumnImageGeometry(const ColumnMode& mode, std::int32_t columns);

// The data of a raster image of `widthDots` dots across as a geometry.
Geometry RasterImageGeometry(std::int32_t widthDots);

// GS v 0 m: the paper size of a data dot; nothing for an unknown m.
std::optional<DotSize> RasterDotSize(int m);

// The command bytes before an image's data.
std::string ColumnImageHeader(int m, int columns);
std::string RasterImageHeader(int m, int bytesPerRow, int rows);

}  // namespace escpos
