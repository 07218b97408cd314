// The painters: a mask of dots becomes pixels. Every layout places its dots
// into a DotMask (dot_mask.h) and hands it here, so a dot looks the same
// whichever drawing made it, and every pixel of a new picture is written once.
// Grey and colour frames, whose pixels have many colours, are a PixelImage
// (pixel_image.h) painted by PaintPixels beside it, on the same background.
//
//   BlankPixelBuffer   a picture of one colour
//   PaintDots          a mask's dots as a new picture (or PlacedDots' own)
//   RepaintDots        the same over an earlier Painting: only rows with ink are written
//   InkRows            from which row down a placed picture is background
//   InkColumns         from which column right of it a placed picture is background
//   PaintDotsOnto      placed dots painted straight into rows someone else holds (a window surface)
//   PaintPixels        a grey or colour PixelImage as a new picture
//   RepaintPixels      the same over an earlier Painting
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

// A picture still as dots: its mask, the cell each dot is painted as, and
// the picture's size; or, for a grey or colour frame, its pixel values, each
// painted as a cell of scale x scale pixels (scale 0: the mask's dots). The
// window paints it straight where it shows it (surface.h), so that a live
// frame's pixels are written once.
struct PlacedDots {
    DotMask mask;
    DotCell cell;
    std::int32_t width = 0, height = 0;
    PixelImage image{};
    std::int32_t scale = 0;
};

// Pixel rows in memory that is not a PixelBuffer (a window's own): the top
// row's first pixel, and the bytes from one row to the next.
struct PixelRows {
    char* pixels;
    std::size_t pitch;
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

// The picture's pixels, as PaintDots (or, for pixel values, PaintPixels)
// paints them; `reuse` as for PaintDots.
std::string PaintDots(const PlacedDots& dots, std::string reuse = {});
// The row from which down the picture is background only.
std::int32_t InkRows(const PlacedDots& dots);
// The column from which right the picture is background only: a grey or
// colour image's right edge; the picture's width for dots.
std::int32_t InkColumns(const PlacedDots& dots);
// The picture's top `rows` rows painted onto `onto`, `width` pixels of each
// (at most the picture's; a narrower window cuts it); pixels right of them
// are left as they are. The same pixels as PaintDots of the PlacedDots.
void PaintDotsOnto(const PlacedDots& dots, PixelRows onto, std::int32_t width, std::int32_t rows);

// A new PixelBuffer of width x height pixels: pixel (x, y) of the image is
// a cell of scale x scale pixels of its value whose top-left pixel is
// (x * scale, y * scale), cells touching; every other pixel is background.
// Cells past the picture's edges are cut. `reuse` as for PaintDots.
std::string PaintPixels(const PixelImage& image, std::int32_t scale, std::int32_t width, std::int32_t height,
                        std::string reuse = {});
Painting RepaintPixels(const PixelImage& image, std::int32_t scale, std::int32_t width, std::int32_t height,
                       Painting over);
