#include "display/picture.h"

#include <utility>

#include "display/dots.h"
#include "display/escpos.h"
#include "display/pixel_buffer.h"
#include "display/pixels.h"
#include "display/placement.h"

std::string DrawPicture(std::string_view burst, const Geometry& geometry, std::string reuse) {
    return RedrawPicture(burst, geometry, Painting{std::move(reuse), std::nullopt}).pixels;
}

Painting RedrawPicture(std::string_view burst, const Geometry& geometry, Painting over) {
    if (geometry.layout == Layout::EscPos) return Painting{EscPosRasterPicture(burst, geometry), std::nullopt};
    if (geometry.exact)
        return Painting{DrawDots(burst, geometry.layout == Layout::Horizontal ? "HORZ" : "VERT", std::move(over.pixels)),
                        std::nullopt};
    if (geometry.pixel != PixelFormat::Mono)
        return RedrawPixelPicture(burst, geometry, SurfaceWidth, SurfaceHeight, std::move(over));
    return RedrawGeometryPicture(burst, geometry, SurfaceWidth, SurfaceHeight, std::move(over));
}

std::string ExactPicture(std::string_view burst, const Geometry& geometry) {
    if (geometry.pixel != PixelFormat::Mono) return ExactPixelPicture(burst, geometry);
    return ExactPixelBuffer(burst, geometry);
}
