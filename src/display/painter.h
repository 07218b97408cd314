// The painters: a mask of dots becomes pixels. Every layout places its dots
// into a DotMask (dot_mask.h) and hands it here, so a dot looks the same
// whichever drawing made it, and every pixel of a new picture is written once.
// Grey and colour frames, whose pixels have many colours, are a PixelImage
// (pixel_image.h) painted by PaintPixels beside it, on the same background.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "display/dot_mask.h"
#include "display/geometry.h"
#include "display/pixel_image.h"

// A painted picture, and the row from which down it is background only.
// Lent to the next picture of the same size, only the rows that either
// picture has ink on are written: a live frame that covers half the raster
// costs half of it. Without `inkRows` nothing is known of the memory.
struct Painting {
    std::string pixels;
    std::optional<std::int32_t> inkRows;
};

// A complete PixelBuffer of width x height pixels, every one of them the
// colour (0x00BBGGRR).
std::string BlankPixelBuffer(std::int32_t width, std::int32_t height, std::uint32_t colour);

// A new PixelBuffer of width x height pixels: dot (x, y) of the mask is a
// cell of cell.width x cell.height dot-coloured pixels whose top-left pixel
// is (x * cell.pitchX, y * cell.pitchY); every other pixel is background.
// Dots past the picture's edges are cut, a dot on an edge in part. `reuse`
// lends its memory to the picture: a picture drawn many times a second
// then costs no allocation (its old content does not matter).
std::string PaintDots(const DotMask& mask, const DotCell& cell, std::int32_t width, std::int32_t height,
                      std::string reuse = {});
// The same picture, painted over an earlier Painting.
Painting RepaintDots(const DotMask& mask, const DotCell& cell, std::int32_t width, std::int32_t height,
                     Painting over);

// A new PixelBuffer of width x height pixels: pixel (x, y) of the image is
// a cell of scale x scale pixels of its value whose top-left pixel is
// (x * scale, y * scale), cells touching; every other pixel is background.
// Cells past the picture's edges are cut. `reuse` as for PaintDots.
std::string PaintPixels(const PixelImage& image, std::int32_t scale, std::int32_t width, std::int32_t height,
                        std::string reuse = {});
Painting RepaintPixels(const PixelImage& image, std::int32_t scale, std::int32_t width, std::int32_t height,
                       Painting over);
