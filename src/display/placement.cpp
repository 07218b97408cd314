// The bytes become a mask of one bit per dot, row by row as the pixels lie,
// a whole byte or word at a time: stacked strips are gathered 8 columns at a
// time and transposed, strips side by side are copied 64 dots at a time.
#include "display/placement.h"

#include <utility>
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "display/painter.h"
#include "display/pixel_buffer.h"

// The mask's words and the gathered bytes are read and written as
// little-endian words, as on every platform the program is built for.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr std::uint64_t EveryByte(std::uint8_t b) { return 0x0101010101010101ull * b; }

// Mirrors the bits of each byte of the word.
std::uint64_t MirrorBytes(std::uint64_t w) {
    w = ((w >> 1) & EveryByte(0x55)) | ((w & EveryByte(0x55)) << 1);
    w = ((w >> 2) & EveryByte(0x33)) | ((w & EveryByte(0x33)) << 2);
    return ((w >> 4) & EveryByte(0x0F)) | ((w & EveryByte(0x0F)) << 4);
}

// Bit k of byte c becomes bit c of byte k (an 8 x 8 bit matrix transposed).
std::uint64_t Transpose8(std::uint64_t x) {
    std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    return x ^ t ^ (t << 28);
}

// Up to 8 bytes of a strip row as a word, byte c the strip c places along;
// `present` has 0xFF for each byte the burst holds. The bytes are made
// "bit k = dot k along the strip, 1 = dot" (invert and bit order applied).
struct Gathered {
    std::uint64_t bytes = 0;
    std::uint64_t present = 0;
};

std::uint64_t Normalise(Gathered g, const Geometry& geometry, const ByteStrip& strip) {
    std::uint64_t w = geometry.invert ? g.bytes ^ g.present : g.bytes;
    return strip.msbFirst ? MirrorBytes(w) : w;
}

// `count` bytes at first, first + step, ...; fewer where the burst ends.
Gathered Gather(std::string_view burst, std::uint64_t first, std::uint64_t step, int count) {
    Gathered g;
    if (step == 1 && count == 8 && first + 8 <= burst.size()) {
        std::memcpy(&g.bytes, burst.data() + first, 8);
        g.present = ~0ull;
        return g;
    }
    if (count == 8 && first + 7 * step < burst.size()) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(burst.data()) + first;
        for (int c = 0; c < 8; ++c) g.bytes |= std::uint64_t(bytes[std::size_t(c) * step]) << (8 * c);
        g.present = ~0ull;
        return g;
    }
    for (int c = 0; c < count && first < burst.size(); ++c, first += step) {
        g.bytes |= std::uint64_t(static_cast<unsigned char>(burst[first])) << (8 * c);
        g.present |= std::uint64_t(0xFF) << (8 * c);
    }
    return g;
}

std::uint64_t ColumnsBelow(std::int64_t count) { return count >= 64 ? ~0ull : (1ull << count) - 1; }

// Stacked strips (Vertical, Horizontal): 8 dot rows at a time, 8 columns
// at a time, transposed into the mask's rows. Along a strip row the byte
// index grows by the same step from column to column, and the first byte
// of each strip row lies after that of the one above, in every layout.
void PlaceStacked(DotMask& mask, std::string_view burst, const Geometry& geometry, const ByteStrip& strip) {
    for (std::int64_t top = 0; top < mask.Down(); top += 8) {
        const std::uint64_t first = BitOfDot(geometry, 0, top)->byte;
        if (first >= burst.size()) return;
        const std::uint64_t step = mask.Across() > 1 ? BitOfDot(geometry, 1, top)->byte - first : 0;
        const auto rows = int(std::min<std::int64_t>(8, mask.Down() - top));
        for (std::int64_t x = 0; x < mask.Across(); x += 8) {
            const std::uint64_t at = first + std::uint64_t(x) * step;
            if (at >= burst.size()) break;
            const auto count = int(std::min<std::int64_t>(8, mask.Across() - x));
            const std::uint64_t word = Normalise(Gather(burst, at, step, count), geometry, strip);
            if (word == 0) continue;
            const std::uint64_t across = Transpose8(word);
            for (int k = 0; k < rows; ++k) mask.Row(top + k)[x / 8] = std::uint8_t(across >> (8 * k));
        }
    }
}

// Strips side by side (Rows): 8 strips (64 dots) of a dot row at a time.
void PlaceAcross(DotMask& mask, std::string_view burst, const Geometry& geometry, const ByteStrip& strip) {
    for (std::int64_t y = 0; y < mask.Down(); ++y) {
        const std::uint64_t first = BitOfDot(geometry, 0, y)->byte;
        if (first >= burst.size()) return;
        const std::uint64_t step = mask.Across() > 8 ? BitOfDot(geometry, 8, y)->byte - first : 0;
        std::uint8_t* row = mask.Row(y);
        for (std::int64_t x = 0; x < mask.Across(); x += 64) {
            const std::uint64_t at = first + std::uint64_t(x / 8) * step;
            if (at >= burst.size()) break;
            const auto count = int(std::min<std::int64_t>(8, (mask.Across() - x + 7) / 8));
            std::uint64_t word = Normalise(Gather(burst, at, step, count), geometry, strip);
            word &= ColumnsBelow(mask.Across() - x);  // the padding of the last strip
            std::memcpy(row + x / 8, &word, 8);       // the mask is little-endian by bytes
        }
    }
}

// The mask of a burst's dots for a picture of `header`'s size.
DotMask MaskOf(std::string_view burst, const Geometry& geometry, const PixelBufferHeader& header) {
    burst.remove_prefix(std::size_t(std::min<std::uint64_t>(std::uint64_t(geometry.skip), burst.size())));
    // Dots beyond the band's width belong to no byte; dots beyond the
    // buffer are not drawn.
    DotMask mask(std::min<std::int64_t>(DotsAcross(geometry, header.width), geometry.width),
                 DotsDown(geometry, header.height));
    if (mask.Across() == 0 || mask.Down() == 0 || burst.empty()) return mask;
    PlaceGeometryDots(mask, burst, geometry);
    return mask;
}

}  // namespace

void PlaceGeometryDots(DotMask& mask, std::string_view burst, const Geometry& geometry) {
    if (mask.Across() == 0 || mask.Down() == 0 || burst.empty()) return;
    const ByteStrip strip = StripOfBytes(geometry);
    if (strip.across)
        PlaceAcross(mask, burst, geometry, strip);
    else
        PlaceStacked(mask, burst, geometry, strip);
}

std::string DrawGeometryPicture(std::string_view burst, const Geometry& geometry, std::int32_t width,
                                std::int32_t height, std::string reuse) {
    return RedrawGeometryPicture(burst, geometry, width, height, Painting{std::move(reuse), std::nullopt}).pixels;
}

PlacedDots PlaceGeometryPicture(std::string_view burst, const Geometry& geometry, std::int32_t width,
                                std::int32_t height) {
    const PixelBufferHeader size{std::max(width, 0), std::max(height, 0)};
    return PlacedDots{MaskOf(burst, geometry, size), CellOf(geometry), size.width, size.height};
}

Painting RedrawGeometryPicture(std::string_view burst, const Geometry& geometry, std::int32_t width,
                               std::int32_t height, Painting over) {
    const PlacedDots dots = PlaceGeometryPicture(burst, geometry, width, height);
    return RepaintDots(dots.mask, dots.cell, dots.width, dots.height, std::move(over));
}

std::string ExactPixelBuffer(std::string_view burst, const Geometry& geometry) {
    Geometry onePixel = geometry;
    onePixel.scale = 1;
    const std::uint64_t bytes = burst.size() - std::min<std::uint64_t>(std::uint64_t(geometry.skip), burst.size());
    const std::int64_t height = std::max<std::int64_t>(DotRowsReached(onePixel, bytes), 1);
    return DrawGeometryPicture(burst, onePixel, geometry.width, std::int32_t(std::min<std::int64_t>(height, INT32_MAX)));
}
