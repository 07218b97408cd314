#include "escpos_encoding.h"

#include <algorithm>

#include "burst_encoding.h"
#include "printer/escpos_images.h"

namespace {

// Rows top .. top + rows - 1 of the picture; rows past its end are blank.
DotPicture Slice(const DotPicture& picture, int top, int rows) {
    DotPicture slice(picture.width, rows);
    for (int y = 0; y < rows && top + y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) slice.Set(x, y, picture.At(x, top + y));
    return slice;
}

std::string RasterBlocks(const DotPicture& picture) {
    std::string stream;
    const Geometry geometry = escpos::RasterImageGeometry(picture.width);
    for (int top = 0; top < picture.height; top += MaxRasterBlockRows) {
        const int rows = std::min(MaxRasterBlockRows, picture.height - top);
        stream += escpos::RasterImageHeader(0, (picture.width + 7) / 8, rows);
        stream += EncodeBurst(Slice(picture, top, rows), geometry);
    }
    return stream;
}

std::string ColumnBands(const DotPicture& picture) {
    const auto mode = *escpos::ColumnModeOf(33);
    const Geometry geometry = escpos::ColumnImageGeometry(mode, picture.width);
    std::string stream = {escpos::ESC, '3', char(mode.dotsPerColumn)};
    for (int top = 0; top < picture.height; top += mode.dotsPerColumn) {
        stream += escpos::ColumnImageHeader(mode.m, picture.width);
        stream += EncodeBurst(Slice(picture, top, mode.dotsPerColumn), geometry);
        stream += escpos::LF;
    }
    return stream + std::string{escpos::ESC, '2'};
}

}  // namespace

std::string EncodePrinterStream(const DotPicture& picture, PrinterImages images) {
    std::string stream = {escpos::ESC, '@'};
    if (picture.width <= 0 || picture.height <= 0) return stream;
    return stream + (images == PrinterImages::Columns ? ColumnBands(picture) : RasterBlocks(picture));
}
