// From bytes to the picture the window shows: the dispatch over the layouts,
// standing above them (dots.h, placement.h, escpos.h), so that no layout
// needs to know another. The window, SAVE, serialdots-render and the live
// frames all draw through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "display/geometry.h"
#include "display/painter.h"

// The geometry the burst is drawn in: the words' own, or with POS=GUESS
// the best guess from its bytes (guess.h). Every function below draws in it.
Geometry PictureGeometry(std::string_view burst, const Geometry& geometry);

// The burst's picture on the 600 x 480 raster, as a PixelBuffer: the
// original drawing when geometry.exact, the top of the printed page for
// POS=ESCPOS, a grey or colour frame buffer in its colours (pixels.h),
// otherwise the general drawing (bands wrap at the width, dots past the
// raster are not drawn).
// `reuse` lends its memory to the picture: the live frames' pictures take
// turns in two buffers instead of a new allocation each.
std::string DrawPicture(std::string_view burst, const Geometry& geometry, std::string reuse = {});
// The same picture, painted over an earlier Painting of the raster (the
// live frames' pictures take turns: each writes only the rows that it or
// the one before has ink on). Pictures whose ink is not known (the original
// drawing, the printer page) come back without inkRows.
Painting RedrawPicture(std::string_view burst, const Geometry& geometry, Painting over);

// A compressed frame's picture (PIXEL=JPEG, PNG, BMP: the frame is one
// whole picture file, codec/decode.h) at SCALE, or the largest whole scale
// at which it fits the raster (at least 1, its top-left part when it is
// larger), painted over an earlier Painting; nothing, with `why`, when the
// frame does not decode. RedrawPicture draws such a frame the same way, and
// background when it does not decode.
std::optional<Painting> RedrawCompressedPicture(std::string_view frame, const Geometry& geometry, Painting over,
                                                std::string& why);
// The same frame one pixel a pixel, at its own size (ExactPicture gives a
// background pixel for one that does not decode).
std::optional<std::string> ExactCompressedPicture(std::string_view frame, const Geometry& geometry, std::string& why);

// The picture of the general drawing still as dots, or a grey or colour
// frame's as its pixel values, for the window to paint where it shows it
// (the same pixels as RedrawPicture); none for the pictures painted at
// once: the original drawing and the printer page. `reuse` as for
// PlacePixelPicture.
std::optional<PlacedDots> PlacePictureDots(std::string_view burst, const Geometry& geometry, PixelImage reuse = {});

// How large the burst's whole picture is: the raster, or more where the
// dots or pixels of the general drawing or of a grey or colour frame reach
// past it, so that the window can scroll to them; at most
// MaxWholePicturePixels (the rows past it are not drawn). The original
// drawing and the printer's page keep their own size.
struct PictureSize {
    std::int32_t width;
    std::int32_t height;
};
inline constexpr std::int64_t MaxWholePicturePixels = 8 * 1024 * 1024;
PictureSize WholePictureSize(std::string_view burst, const Geometry& geometry);

// The burst's whole picture at that size, over an earlier Painting: its
// top-left raster is RedrawPicture's picture pixel for pixel (a grey or
// colour frame keeps the scale that fits the raster).
Painting RedrawWholePicture(std::string_view burst, const Geometry& geometry, Painting over);

// One pixel a dot or a pixel, as wide as the geometry and as tall as the
// burst reaches: serialdots-render --exact (not for POS=ESCPOS, whose page
// the renderer draws whole).
std::string ExactPicture(std::string_view burst, const Geometry& geometry);
