// A panel's picture on the raster, for the window, serialdots-render and
// SAVE alike: the glass at the raster's top-left, each pixel SCALE x SCALE
// or, without SCALE, as large as fits.
#pragma once

#include <cstdint>
#include <string>

#include "display/painter.h"
#include "panel/panel.h"

// The pixels a glass pixel takes: `scale` when given (above 0), else the
// largest whole number that fits width x height, at least 1.
std::int32_t PanelScale(const Panel& panel, std::int32_t scale, std::int32_t width, std::int32_t height);

// A new PixelBuffer of width x height with the panel's picture painted on it.
std::string DrawPanelPicture(const Panel& panel, std::int32_t scale, std::int32_t width, std::int32_t height);
Painting RedrawPanelPicture(const Panel& panel, std::int32_t scale, std::int32_t width, std::int32_t height,
                            Painting over);
// One pixel a glass pixel: the glass as it is lit.
std::string ExactPanelPicture(const Panel& panel);
