// A view of a picture on the raster: part of a picture larger than the
// raster (a printer's page, a frame drawn at its own size), or a picture
// zoomed in whole pixels. It works on the picture already drawn, so a step
// of the view never decodes the bytes again.
#pragma once

#include <cstdint>
#include <string>

struct ViewPlace {
    std::int64_t left = 0;  // the picture pixel at the raster's top-left
    std::int64_t top = 0;
    int zoom = 1;           // raster pixels per picture pixel, each way
};

// A PixelBuffer of width x height: raster pixel (x, y) shows picture pixel
// (left + x / zoom, top + y / zoom); where that lies outside the picture,
// the background colour.
std::string ViewOf(const std::string& picture, const ViewPlace& place, std::int32_t width, std::int32_t height);
