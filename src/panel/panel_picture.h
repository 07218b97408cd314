// A panel's picture on the raster, for the window, serialdots-render and
// SAVE alike: the glass at the raster's top-left, each pixel SCALE x SCALE
// or, without SCALE, as large as fits.
#pragma once

#include <cstdint>
#include <string>

#include "display/painter.h"
#include "display/pixel_image.h"
#include "panel/panel.h"

// The pixels a glass pixel takes: `scale` when given (above 0), else the
// largest whole number that fits width x height, at least 1.
std::int32_t PanelScale(std::int64_t pictureWidth, std::int64_t pictureHeight, std::int32_t scale, std::int32_t width,
                        std::int32_t height);

// The picture (Panel::Picture) painted on a raster of width x height.
std::string DrawPanelPicture(const PixelImage& picture, std::int32_t scale, std::int32_t width, std::int32_t height);
Painting RedrawPanelPicture(const PixelImage& picture, std::int32_t scale, std::int32_t width, std::int32_t height,
                            Painting over);
std::string DrawPanelPicture(const Panel& panel, std::int32_t scale, std::int32_t width, std::int32_t height);
// One pixel a glass pixel: the glass as it is lit.
std::string ExactPanelPicture(const Panel& panel);
