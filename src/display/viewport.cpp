#include "display/viewport.h"

#include <algorithm>
#include <cstring>

#include "display/painter.h"
#include "display/pixel_buffer.h"

namespace {

// One band of a picture and the picture row it starts at.
struct Band {
    const char* pixels;
    std::int64_t top, height;
};

// Raster rows from the picture rows `row(sy)` gives (null: none there).
template <typename RowOf>
std::string Compose(RowOf row, std::int64_t pictureWidth, const ViewPlace& place, std::int32_t width,
                    std::int32_t height) {
    std::string view = BlankPixelBuffer(width, height, BackgroundColour);
    if (place.zoom < 1) return view;
    const std::int64_t zoom = place.zoom;
    const std::size_t rowBytes = std::size_t(width) * BytesPerPixel;
    char* to = view.data() + PixelBufferHeaderSize;
    // The raster columns that show picture pixels, and where the first starts.
    const std::int64_t firstX = std::max<std::int64_t>(0, -place.left * zoom);
    const std::int64_t endX = std::min<std::int64_t>(width, (pictureWidth - place.left) * zoom);
    if (firstX >= endX) return view;
    for (std::int64_t y = 0; y < height; ++y) {
        const char* line = row(place.top + y / zoom);
        if (!line) continue;
        char* out = to + std::size_t(y) * rowBytes;
        if (y % zoom != 0 && y > 0) {  // the same picture row as the raster row above
            std::memcpy(out, out - rowBytes, rowBytes);
            continue;
        }
        if (zoom == 1) {
            std::memcpy(out + firstX * BytesPerPixel, line + (place.left + firstX) * std::int64_t(BytesPerPixel),
                        std::size_t(endX - firstX) * BytesPerPixel);
            continue;
        }
        for (std::int64_t x = firstX; x < endX; ++x)
            std::memcpy(out + x * BytesPerPixel, line + (place.left + x / zoom) * std::int64_t(BytesPerPixel),
                        BytesPerPixel);
    }
    return view;
}

}  // namespace

PictureBands::PictureBands(Picture one) {
    PixelBufferHeader size{};
    if (!one || !PixelBufferIsComplete(*one, size)) return;
    width = size.width;
    height = size.height;
    bands.push_back(std::move(one));
}

std::string ViewOf(const std::string& picture, const ViewPlace& place, std::int32_t width, std::int32_t height) {
    PixelBufferHeader source{};
    if (!PixelBufferIsComplete(picture, source)) return BlankPixelBuffer(width, height, BackgroundColour);
    const char* pixels = picture.data() + PixelBufferHeaderSize;
    const std::size_t stride = std::size_t(source.width) * BytesPerPixel;
    return Compose(
        [&](std::int64_t sy) -> const char* {
            return sy < 0 || sy >= source.height ? nullptr : pixels + std::size_t(sy) * stride;
        },
        source.width, place, width, height);
}

std::string ViewOf(const PictureBands& picture, const ViewPlace& place, std::int32_t width, std::int32_t height) {
    std::vector<Band> bands;
    std::int64_t top = 0;
    for (const Picture& band : picture.bands) {
        PixelBufferHeader size{};
        if (!band || !PixelBufferIsComplete(*band, size) || size.width != picture.width) break;
        bands.push_back({band->data() + PixelBufferHeaderSize, top, size.height});
        top += size.height;
    }
    const std::size_t stride = std::size_t(std::max(picture.width, 0)) * BytesPerPixel;
    // The rows are asked for top to bottom: the band of the last one is
    // where the next one is looked for first.
    std::size_t at = 0;
    return Compose(
        [&](std::int64_t sy) -> const char* {
            if (sy < 0 || sy >= top) return nullptr;
            while (bands[at].top + bands[at].height <= sy) ++at;
            return bands[at].pixels + std::size_t(sy - bands[at].top) * stride;
        },
        picture.width, place, width, height);
}
