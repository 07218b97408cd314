// A picture of pixel values, the step between a grey or colour frame
// buffer's bytes and the raster: what the panel shows, one value a pixel.
// The colour drawing (pixels.h) decodes a burst into one; the painter
// (painter.h) draws it at a scale.
#pragma once

#include <cstdint>
#include <vector>

struct PixelImage {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, rows from the top

    std::uint32_t At(std::int64_t x, std::int64_t y) const { return pixels[std::size_t(y * width + x)]; }
};
