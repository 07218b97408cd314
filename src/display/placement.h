// The general drawing: where the bytes of a burst in any geometry
// (geometry.h) lie as dots. The byte-to-dot rule itself is geometry.h's;
// this places whole bytes at a time into a dot mask, which the painter
// (painter.h) turns into pixels. The original drawing (dots.h) and the
// printer page's images (escpos.h) place their dots through here too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "display/dot_mask.h"
#include "display/geometry.h"
#include "display/painter.h"

// Sets the dots of the burst (SKIP not applied) that fall inside the mask,
// the first dot at its top-left.
void PlaceGeometryDots(DotMask& mask, std::string_view burst, const Geometry& geometry);

// The burst's dots (after SKIP) for a picture of width x height pixels, each
// a cell of CellOf(geometry): the picture that DrawGeometryPicture paints.
PlacedDots PlaceGeometryPicture(std::string_view burst, const Geometry& geometry, std::int32_t width,
                                std::int32_t height);

// A new PixelBuffer of width x height pixels: the burst's dots (after SKIP),
// each a cell of CellOf(geometry), the first at the top-left, on the
// background; dots past the edges are not drawn. For pictures of any size:
// the window's raster, --exact pictures.
std::string DrawGeometryPicture(std::string_view burst, const Geometry& geometry, std::int32_t width,
                                std::int32_t height, std::string reuse = {});
// The same, painted over an earlier Painting (painter.h).
Painting RedrawGeometryPicture(std::string_view burst, const Geometry& geometry, std::int32_t width,
                               std::int32_t height, Painting over);

// One pixel per dot: geometry.width pixels wide and as tall as the burst
// reaches (DotRowsReached, at least 1), dots on the background colour.
std::string ExactPixelBuffer(std::string_view burst, const Geometry& geometry);
