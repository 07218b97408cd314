// The grey and colour drawing (PIXEL other than MONO): a frame buffer's
// bytes become a picture of pixel values, drawn by the painter at a scale.
// Where each pixel lies is the geometry's rule (PixelOfDot in geometry.h),
// how its value is stored and shown the format's (pixel_format.h); the
// window, SAVE and serialdots-render reach this through picture.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "display/geometry.h"
#include "display/painter.h"
#include "display/pixel_image.h"

// The shown colours of the burst's pixels (SKIP applied) in the first
// `columns` x `rows` of the picture, no wider than the geometry's width
// and no taller than the rows the burst reaches; a pixel whose bytes the
// burst does not hold all of is background.
PixelImage DecodePixels(std::string_view burst, const Geometry& geometry, std::int64_t columns, std::int64_t rows);

// The pixels a picture pixel is drawn as, across and down: SCALE when
// given, else as large as a picture of `rows` rows fits width x height,
// at least 1.
std::int32_t PixelScale(const Geometry& geometry, std::int64_t rows, std::int32_t width, std::int32_t height);

// The burst's picture at its scale (PixelScale), width x height pixels, at
// the top-left, on the background, painted over an earlier Painting
// (painter.h); what lies past the edges is not drawn.
Painting RedrawPixelPicture(std::string_view burst, const Geometry& geometry, std::int32_t width,
                            std::int32_t height, Painting over);

// The same picture still as its pixel values at their scale, for the window
// to paint where it shows it (painter.h's PlacedDots); `reuse` lends its
// memory to the values (an earlier frame's: no fresh pages a frame).
PlacedDots PlacePixelPicture(std::string_view burst, const Geometry& geometry, std::int32_t width,
                             std::int32_t height, PixelImage reuse = {});

// One pixel a pixel, in full colour: the geometry's width and as tall as
// the burst reaches (at least 1).
std::string ExactPixelPicture(std::string_view burst, const Geometry& geometry);
