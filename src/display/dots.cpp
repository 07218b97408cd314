#include "display/dots.h"

#include <bit>
#include <cstring>

#include "display/pixel_buffer.h"
#include "display/surface.h"

namespace {

constexpr std::int64_t RowBytes = std::int64_t(SurfaceWidth) * BytesPerPixel;  // 2400
constexpr std::int64_t DotBytes = 2 * BytesPerPixel;                            // two pixels side by side

struct DotPixels {
    char one[BytesPerPixel];
    char two[DotBytes];
};

constexpr DotPixels MakeDotPixels() {
    DotPixels pixels{};
    const std::uint32_t value = ColourToPixel(DotColour);
    for (std::size_t i = 0; i < BytesPerPixel; ++i) {
        pixels.one[i] = char((value >> (8 * i)) & 0xFFu);
        pixels.two[i] = pixels.two[i + BytesPerPixel] = pixels.one[i];
    }
    return pixels;
}

constexpr DotPixels Dot = MakeDotPixels();

// Writes the 4 bytes of a pixel at a 0-based offset, cut at the buffer's end.
void WritePixelBytes(std::string& buffer, std::int64_t offset) {
    if (offset < 0 || offset >= std::int64_t(buffer.size())) return;
    const auto room = std::int64_t(buffer.size()) - offset;
    std::memcpy(buffer.data() + offset, Dot.one, std::size_t(room < 4 ? room : 4));
}

// A dot whose top-left pixel starts at a 0-based offset. Almost every dot lies
// wholly inside the buffer and takes two fixed-size stores; only dots at the
// buffer's end go through the cut pixel writes.
void WriteDot(std::string& buffer, std::int64_t base) {
    if (base >= 0 && base + RowBytes + DotBytes <= std::int64_t(buffer.size())) {
        std::memcpy(buffer.data() + base, Dot.two, DotBytes);
        std::memcpy(buffer.data() + base + RowBytes, Dot.two, DotBytes);
        return;
    }
    for (std::int64_t k : {std::int64_t(0), std::int64_t(BytesPerPixel)}) {
        WritePixelBytes(buffer, base + k);
        WritePixelBytes(buffer, base + k + RowBytes);
    }
}

std::int64_t DotOffset(std::int64_t x, std::int64_t y) {
    // x is not limited to the width: a larger column continues at its linear place.
    return std::int64_t(PixelBufferHeaderSize) + DotBytes * x + 4 * RowBytes * y;
}

}  // namespace

void PlotDot(std::string& buffer, std::int32_t x, std::int32_t y) { WriteDot(buffer, DotOffset(x, y)); }

void DrawDots(std::string_view receivedData, std::string_view layout) {
    const bool horizontal = layout == "HORZ";
    ClearSurface(BackgroundColour);
    std::string buffer = ReadPixelBuffer();
    for (std::size_t i = 0; i < receivedData.size(); ++i) {
        const auto index = std::int64_t(i);
        // Horizontal: bands of 300 bytes across; vertical: columns of 30 bytes down.
        const std::int64_t x = horizontal ? index % 300 : index / 30;
        const std::int64_t row0 = horizontal ? (index / 300) * 8 : (index % 30) * 8;
        const std::int64_t strip = DotOffset(x, row0);
        // A strip that starts beyond the buffer draws nothing at all.
        if (strip >= std::int64_t(buffer.size())) continue;
        // Visit only the set bits: every dot is the same colour, so the order
        // of the writes does not matter, and random bytes cost no mispredicted
        // branch per bit.
        for (unsigned bits = static_cast<unsigned char>(receivedData[i]); bits != 0; bits &= bits - 1)
            WriteDot(buffer, strip + 4 * RowBytes * std::countr_zero(bits));
    }
    WritePixelBuffer(buffer);
}
