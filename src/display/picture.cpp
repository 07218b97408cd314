#include "display/picture.h"

#include <utility>

#include "display/dots.h"
#include "display/escpos.h"
#include "display/pixel_buffer.h"
#include "display/pixels.h"
#include "display/placement.h"

std::string DrawPicture(std::string_view burst, const Geometry& geometry, std::string reuse) {
    if (geometry.layout == Layout::EscPos) return EscPosRasterPicture(burst, geometry);
    if (geometry.exact)
        return DrawDots(burst, geometry.layout == Layout::Horizontal ? "HORZ" : "VERT", std::move(reuse));
    if (geometry.pixel != PixelFormat::Mono)
        return DrawPixelPicture(burst, geometry, SurfaceWidth, SurfaceHeight, std::move(reuse));
    return DrawGeometryPicture(burst, geometry, SurfaceWidth, SurfaceHeight, std::move(reuse));
}

Painting RedrawPicture(std::string_view burst, const Geometry& geometry, Painting over) {
    if (geometry.layout != Layout::EscPos && !geometry.exact) {
        if (geometry.pixel != PixelFormat::Mono)
            return RedrawPixelPicture(burst, geometry, SurfaceWidth, SurfaceHeight, std::move(over));
        return RedrawGeometryPicture(burst, geometry, SurfaceWidth, SurfaceHeight, std::move(over));
    }
    return Painting{DrawPicture(burst, geometry, std::move(over.pixels)), std::nullopt};
}

std::string ExactPicture(std::string_view burst, const Geometry& geometry) {
    if (geometry.pixel != PixelFormat::Mono) return ExactPixelPicture(burst, geometry);
    return ExactPixelBuffer(burst, geometry);
}
