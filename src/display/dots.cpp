// The original drawing as a mask: a dot is two pixels wide, so the mask has
// 300 dots across and one row per pixel row (480), and each dot sets the
// mask rows of both its pixel rows. A band of 9000 bytes (300 columns of 30)
// is placed by the general drawing's vertical rule, whose columns are the
// same; band k lies k pixel rows lower, which is where the linear offset of
// its columns puts them.
#include "display/dots.h"

#include <utility>
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "display/dot_mask.h"
#include "display/painter.h"
#include "display/pixel_buffer.h"
#include "display/placement.h"

namespace {

constexpr std::int64_t BandColumns = SurfaceWidth / 2;  // 300
constexpr std::int64_t DotRows = SurfaceHeight / 4;    // 120 visible rows of dots, on a 4-pixel pitch
constexpr std::int64_t BandBytes = BandColumns * 30;   // 9000: VERT's 300 columns of 30 bytes

Geometry BandGeometry(bool horizontal) {
    Geometry g;
    g.layout = horizontal ? Layout::Horizontal : Layout::Vertical;
    g.exact = false;
    g.width = BandColumns;
    g.height = 240;
    return g;
}

void OrRow(std::uint8_t* into, const std::uint8_t* from, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) into[i] |= from[i];
}

// Dot row y of a band k pixel rows down fills pixel rows 4y + k and 4y + k + 1.
void AddBand(DotMask& pixelRows, std::string_view bytes, bool horizontal, std::int64_t k) {
    DotMask band(BandColumns, DotRows);
    PlaceGeometryDots(band, bytes, BandGeometry(horizontal));
    for (std::int64_t y = 0; y < DotRows; ++y)
        for (std::int64_t row : {4 * y + k, 4 * y + k + 1})
            if (row < pixelRows.Down()) OrRow(pixelRows.Row(row), band.Row(y), band.Stride());
}

}  // namespace

std::string DrawDots(std::string_view receivedData, std::string_view layout, std::string reuse) {
    const bool horizontal = layout == "HORZ";
    DotMask pixelRows(BandColumns, SurfaceHeight);
    // HORZ has no linear overflow: bytes from 4500 on lie below the raster.
    const std::int64_t bandBytes = horizontal ? std::int64_t(receivedData.size()) : BandBytes;
    for (std::int64_t k = 0; k < SurfaceHeight && std::uint64_t(k * bandBytes) < receivedData.size(); ++k)
        AddBand(pixelRows, receivedData.substr(std::size_t(k * bandBytes), std::size_t(bandBytes)), horizontal, k);
    return PaintDots(pixelRows, DotCell{2, 1, 2, 1}, SurfaceWidth, SurfaceHeight, std::move(reuse));
}
