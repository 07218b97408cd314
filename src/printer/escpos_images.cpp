/*
 * Describes the column and raster image commands for both directions: modes and geometries for
 * reading their dots, headers for writing them.
 */
#include "printer/escpos_images.h"

#include <iterator>

namespace escpos {

namespace {

// Each row is the mode number, the dots in a column and the printed size of a dot.
constexpr ColumnMode ColumnModes[] = {
    {0, 8, {2, 3}},
    {1, 8, {1, 3}},
    {32, 24, {2, 1}},
    {33, 24, {1, 1}},
};

char Low(int n) { return char(n & 0xFF); }
char High(int n) { return char((n >> 8) & 0xFF); }

}  // namespace

std::optional<ColumnMode> ColumnModeOf(int m) {
    for (const ColumnMode& mode : ColumnModes)
        if (mode.m == m) return mode;
    return std::nullopt;
}

std::int64_t ColumnImageBytes(const ColumnMode& mode, std::int64_t columns) {
    // Mode 33 has 24 dots, or 3 bytes, a column: 100 columns take 300.
    return columns * (mode.dotsPerColumn / 8);
}

Geometry ColumnImageGeometry(const ColumnMode& mode, std::int32_t columns) {
    Geometry g;
    g.layout = Layout::Vertical;
    g.exact = false;
    g.width = columns;
    g.height = mode.dotsPerColumn;
    g.bits = BitOrder::MsbFirst;
    g.scale = 1;
    return g;
}

Geometry RasterImageGeometry(std::int32_t widthDots) {
    Geometry g;
    g.layout = Layout::Rows;
    g.exact = false;
    g.width = widthDots;
    g.bits = BitOrder::MsbFirst;
    g.scale = 1;
    return g;
}

std::optional<DotSize> RasterDotSize(int m) {
    // 48 to 51 are the same modes written as digits.
    if (m >= 48 && m <= 51) m -= 48;
    if (m < 0 || m > 3) return std::nullopt;
    // Bit 0 doubles the width, bit 1 the height: '1' (49) gives 2 by 1.
    return DotSize{(m & 1) ? 2 : 1, (m & 2) ? 2 : 1};
}

std::string ColumnImageHeader(int m, int columns) {
    // Sizes go low byte first: 300 is sent as 44, 1.
    return {ESC, '*', char(m), Low(columns), High(columns)};
}

std::string RasterImageHeader(int m, int bytesPerRow, int rows) {
    return {GS, 'v', '0', char(m), Low(bytesPerRow), High(bytesPerRow), Low(rows), High(rows)};
}

}  // namespace escpos
