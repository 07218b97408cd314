#include "display/viewport.h"

#include <algorithm>
#include <cstring>

#include "display/painter.h"
#include "display/pixel_buffer.h"

std::string ViewOf(const std::string& picture, const ViewPlace& place, std::int32_t width, std::int32_t height) {
    std::string view = BlankPixelBuffer(width, height, BackgroundColour);
    PixelBufferHeader source{};
    if (!PixelBufferIsComplete(picture, source) || place.zoom < 1) return view;
    const std::int64_t zoom = place.zoom;
    const std::size_t rowBytes = std::size_t(width) * BytesPerPixel;
    const char* from = picture.data() + PixelBufferHeaderSize;
    char* to = view.data() + PixelBufferHeaderSize;
    // The raster columns that show picture pixels, and where the first starts.
    const std::int64_t firstX = std::max<std::int64_t>(0, -place.left * zoom);
    const std::int64_t endX = std::min<std::int64_t>(width, (source.width - place.left) * zoom);
    for (std::int64_t y = 0; y < height; ++y) {
        const std::int64_t sy = place.top + y / zoom;
        if (sy < 0 || sy >= source.height || firstX >= endX) continue;
        char* row = to + std::size_t(y) * rowBytes;
        if (y % zoom != 0 && y > 0) {  // the same picture row as the raster row above
            std::memcpy(row, row - rowBytes, rowBytes);
            continue;
        }
        const char* line = from + std::size_t(sy) * std::size_t(source.width) * BytesPerPixel;
        for (std::int64_t x = firstX; x < endX; ++x)
            std::memcpy(row + x * BytesPerPixel, line + (place.left + x / zoom) * std::int64_t(BytesPerPixel),
                        BytesPerPixel);
    }
    return view;
}
