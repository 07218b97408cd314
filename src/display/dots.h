// The original drawing: every set bit of a burst becomes a 2 x 2 pixel blue
// dot on the 600-pixel-wide raster. Only the exact layout "HORZ" runs bytes
// across in bands of 300; anything else runs them down in columns of 30.
// Dot (x, y) starts at pixel offset 2x + 2400y of the raster, so a dot
// column past 299 continues at that linear place: one pixel row lower per
// further 300 columns, from the left edge again. A pixel past the raster's
// last one is not drawn.
#pragma once

#include <string>
#include <string_view>

// The picture of the burst on the 600 x 480 raster, as a PixelBuffer.
// `reuse` lends its memory to the picture (painter.h).
std::string DrawDots(std::string_view receivedData, std::string_view layout, std::string reuse = {});
