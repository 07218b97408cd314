#include "picture/picture.h"

#include <utility>

#include "display/dots.h"
#include "display/pixel_buffer.h"
#include "display/pixels.h"
#include "display/placement.h"
#include "printer/roll_picture.h"

std::string DrawPicture(std::string_view burst, const Geometry& geometry, std::string reuse) {
    return RedrawPicture(burst, geometry, Painting{std::move(reuse), std::nullopt}).pixels;
}

Painting RedrawPicture(std::string_view burst, const Geometry& geometry, Painting over) {
    if (geometry.pixel == PixelFormat::Mono)
        if (const auto dots = PlacePictureDots(burst, geometry))
            return RepaintDots(dots->mask, dots->cell, dots->width, dots->height, std::move(over));
    if (geometry.layout == Layout::EscPos) return Painting{EscPosRasterPicture(burst, geometry), std::nullopt};
    if (geometry.exact)
        return Painting{DrawDots(burst, geometry.layout == Layout::Horizontal ? "HORZ" : "VERT", std::move(over.pixels)),
                        std::nullopt};
    return RedrawPixelPicture(burst, geometry, SurfaceWidth, SurfaceHeight, std::move(over));
}

// The general drawing and grey and colour pixels: neither the printer's
// page nor the original drawing.
std::optional<PlacedDots> PlacePictureDots(std::string_view burst, const Geometry& geometry) {
    if (geometry.layout == Layout::EscPos || geometry.exact) return std::nullopt;
    if (geometry.pixel != PixelFormat::Mono) return PlacePixelPicture(burst, geometry, SurfaceWidth, SurfaceHeight);
    return PlaceGeometryPicture(burst, geometry, SurfaceWidth, SurfaceHeight);
}

std::string ExactPicture(std::string_view burst, const Geometry& geometry) {
    if (geometry.pixel != PixelFormat::Mono) return ExactPixelPicture(burst, geometry);
    return ExactPixelBuffer(burst, geometry);
}
