#include "display/dots.h"

#include <cstring>

#include "display/pixel_buffer.h"
#include "display/surface.h"

namespace {

constexpr std::int64_t RowBytes = std::int64_t(SurfaceWidth) * BytesPerPixel;  // 2400

// Writes the 4 bytes of a pixel at a 0-based offset, cut at the buffer's end.
void WritePixelBytes(std::string& buffer, std::int64_t offset, const char (&pixel)[4]) {
    if (offset < 0 || offset >= std::int64_t(buffer.size())) return;
    const auto room = std::int64_t(buffer.size()) - offset;
    std::memcpy(buffer.data() + offset, pixel, std::size_t(room < 4 ? room : 4));
}

}  // namespace

void PlotDot(std::string& buffer, std::int32_t x, std::int32_t y) {
    char pixel[4];
    StoreLE32(pixel, ColourToPixel(DotColour));
    // A dot is 2 x 2 pixels: two pixels side by side, on two rows; x is not
    // limited to the width, a larger column continues at its linear place.
    const std::int64_t base = std::int64_t(PixelBufferHeaderSize) + 8 * std::int64_t(x) + 4 * RowBytes * y;
    for (std::int64_t k : {0, 4}) {
        WritePixelBytes(buffer, base + k, pixel);
        WritePixelBytes(buffer, base + k + RowBytes, pixel);
    }
}

void DrawDots(std::string_view receivedData, std::string_view layout) {
    const bool horizontal = layout == "HORZ";
    ClearSurface(BackgroundColour);
    std::string buffer = ReadPixelBuffer();
    for (std::size_t i = 0; i < receivedData.size(); ++i) {
        const auto byte = static_cast<unsigned char>(receivedData[i]);
        if (byte == 0) continue;
        const auto index = std::int64_t(i);
        // Horizontal: bands of 300 bytes across; vertical: columns of 30 bytes down.
        const std::int64_t x = horizontal ? index % 300 : index / 30;
        const std::int64_t row0 = horizontal ? (index / 300) * 8 : (index % 30) * 8;
        for (int b = 0; b < 8; ++b)
            if (byte & (1u << b)) PlotDot(buffer, std::int32_t(x), std::int32_t(row0 + b));
    }
    WritePixelBuffer(buffer);
}
