#include "display/picture.h"

#include "display/dots.h"
#include "display/escpos.h"
#include "display/pixel_buffer.h"
#include "display/placement.h"

std::string DrawPicture(std::string_view burst, const Geometry& geometry) {
    if (geometry.layout == Layout::EscPos) return EscPosRasterPicture(burst, geometry);
    if (geometry.exact) return DrawDots(burst, geometry.layout == Layout::Horizontal ? "HORZ" : "VERT");
    return DrawGeometryPicture(burst, geometry, SurfaceWidth, SurfaceHeight);
}
