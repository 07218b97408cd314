// A view of a picture on the raster: part of a picture larger than the
// raster (a printer's page, a frame drawn at its own size), or a picture
// zoomed in whole pixels. It works on the picture already drawn, so a step
// of the view never decodes the bytes again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/surface.h"

struct ViewPlace {
    std::int64_t left = 0;  // the picture pixel at the raster's top-left
    std::int64_t top = 0;
    int zoom = 1;           // raster pixels per picture pixel, each way
};

// A picture as bands of pixel rows stacked top to bottom, each a complete
// PixelBuffer of the picture's width. A printer's roll is drawn again only
// in the bands whose rows changed, and the pictures kept one after another
// share the bands that did not. A picture drawn at once is one band.
struct PictureBands {
    PictureBands() = default;
    PictureBands(Picture one);  // a picture drawn at once: one band, none when null
    std::int32_t width = 0;
    std::int64_t height = 0;  // the bands' rows together
    std::vector<Picture> bands;
};

// A PixelBuffer of width x height: raster pixel (x, y) shows picture pixel
// (left + x / zoom, top + y / zoom); where that lies outside the picture,
// the background colour.
std::string ViewOf(const std::string& picture, const ViewPlace& place, std::int32_t width, std::int32_t height);
std::string ViewOf(const PictureBands& picture, const ViewPlace& place, std::int32_t width, std::int32_t height);
