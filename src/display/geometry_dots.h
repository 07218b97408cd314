// The general drawing: a burst in any geometry (geometry.h) as dots on
// pixels. Today's exact drawing (dots.h) stays beside it; DrawBurst picks
// between the two, so the window, serialdots-render and serialdots-render
// --exact all draw through here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "display/dot_mask.h"
#include "display/geometry.h"

// A complete PixelBuffer of width x height pixels, every one of them the
// colour (0x00BBGGRR).
std::string BlankPixelBuffer(std::int32_t width, std::int32_t height, std::uint32_t colour);

// Draws the dots of the burst (after the geometry's SKIP) into a complete
// PixelBuffer of any size, each dot a cell of CellOf(geometry), the first
// dot at the buffer's top-left. Dots that fall outside the buffer are not
// drawn (a dot cut by its edge is drawn in part); all other pixels keep
// their values. A buffer whose header does not match its size is left alone.
void DrawGeometryDots(std::string& pixelBuffer, std::string_view burst, const Geometry& geometry);

// A new PixelBuffer of width x height pixels: the background colour with the
// burst's dots drawn as DrawGeometryDots draws them, written in one pass.
// For pictures of any size: the window's raster, --exact pictures, pages.
std::string DrawGeometryPicture(std::string_view burst, const Geometry& geometry, std::int32_t width,
                                std::int32_t height);

// The two steps of DrawGeometryDots, for pictures composed of several
// bursts (the printer page, escpos.h). PlaceGeometryDots sets the dots of
// the burst (SKIP not applied) that fall inside the mask, the first dot at
// its top-left; PaintDotMask paints every dot of the mask as a cell into a
// complete PixelBuffer, cut at its edges.
void PlaceGeometryDots(DotMask& mask, std::string_view burst, const Geometry& geometry);
void PaintDotMask(std::string& pixelBuffer, const DotMask& mask, const DotCell& cell);

// The window's drawing of a burst on the current surface: the top of the
// printed page for POS=ESCPOS (escpos.h), DrawDots when geometry.exact,
// otherwise DrawGeometryPicture of the 600 x 480 raster, written to the
// surface in one step.
void DrawBurst(std::string_view burst, const Geometry& geometry);

// One pixel per dot: geometry.width pixels wide and as tall as the burst
// reaches (DotRowsReached, at least 1), dots on the background colour.
std::string ExactPixelBuffer(std::string_view burst, const Geometry& geometry);
