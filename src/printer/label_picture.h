// The labels' pictures: what the window, SAVE and serialdots-render show of
// a label printer's labels, every dot a cell of CellOf(geometry), painted
// by the one painter.
//   PrintLabels         a burst printed on a printer just switched on: its labels
//   LabelPicture        a label as a PixelBuffer
//   LabelRasterPicture  a burst's newest label on the window's raster (live frames)
//   LabelInspected      what drew a pixel of a label's picture, for the inspector
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/geometry.h"
#include "printer/printed_label.h"

// A fresh printer at the geometry's DPI (and WIDTH as the label's width
// unless ^PW gives it) fed the burst after its SKIP bytes, to its end.
struct PrintedLabels {
    std::vector<PrintedLabel> labels;
    std::vector<std::string> notices;
    std::uint64_t skipped = 0;
};
PrintedLabels PrintLabels(std::string_view burst, const Geometry& geometry);

// A label's picture holds at most this many bytes of pixels (a 4 x 6 inch
// label at 203 dpi takes 4 MB at SCALE=1, 63 MB at SCALE=4): a larger one
// is its first rows, cut.
inline constexpr std::int64_t LabelPictureBytes = std::int64_t(64) << 20;

// The label's rows its picture shows: all of them, or the first ones
// LabelPictureBytes holds (one at least).
std::int64_t LabelPictureRows(const PrintedLabel& label, const Geometry& geometry);

// A label as a PixelBuffer, each dot a cell of CellOf(geometry): its first
// LabelPictureRows rows.
std::string LabelPicture(const PrintedLabel& label, const Geometry& geometry);

// The window's picture of one burst: its last label (the one still open
// when it has no ^XZ) from its top on the 600 x 480 raster.
std::string LabelRasterPicture(std::string_view burst, const Geometry& geometry);

// "  [^GB at byte 12]" for the label's dot under pixel (px, py) of its
// picture, "  [no dot]" where there is none, "  [dot, of no command]" for
// a dot no record names.
std::string LabelInspected(const PrintedLabel& label, const Geometry& geometry, std::int64_t px, std::int64_t py);
