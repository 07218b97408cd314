// The general drawing in two steps: the bytes become a mask of one bit per
// dot (row by row, as the pixels lie), then every run of dots in a mask row
// becomes one span of pixels. Both steps work on whole bytes or words; a new
// picture is written in one pass, background and dots row by row.
#include "display/geometry_dots.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "display/dots.h"
#include "display/escpos.h"
#include "display/pixel_buffer.h"
#include "display/surface.h"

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

// A row of dot pixels to copy spans from.
constexpr std::size_t PatternPixels = 1024;
struct DotPattern {
    char bytes[PatternPixels * BytesPerPixel];
    DotPattern() {
        for (std::size_t i = 0; i < PatternPixels; ++i) StoreLE32(bytes + i * BytesPerPixel, ColourToPixel(DotColour));
    }
};

void FillSpan(char* at, std::size_t pixels) {
    static const DotPattern pattern;
    while (pixels > 0) {
        const std::size_t n = std::min(pixels, PatternPixels);
        std::memcpy(at, pattern.bytes, n * BytesPerPixel);
        at += n * BytesPerPixel;
        pixels -= n;
    }
}

// Every run of dots in a mask row becomes one span of pixels, copied to the
// other pixel rows of the dot.
void Paint(std::string& buffer, const PixelBufferHeader& header, const DotMask& mask, const DotCell& cell) {
    const std::size_t rowBytes = std::size_t(header.width) * BytesPerPixel;
    char* pixels = buffer.data() + PixelBufferHeaderSize;
    for (std::int64_t y = 0; y < mask.Down(); ++y) {
        const std::int64_t top = y * cell.pitchY;
        const auto rows = std::min<std::int64_t>(cell.height, header.height - top);
        if (rows <= 0) break;  // a mask taller than the buffer
        const std::uint8_t* row = mask.Row(y);
        for (std::size_t w = 0; w < mask.Stride(); w += 8) {
            std::uint64_t word;
            std::memcpy(&word, row + w, 8);
            while (word != 0) {
                const int start = std::countr_zero(word);
                const int length = std::countr_one(word >> start);
                word = start + length >= 64 ? 0 : word & (~0ull << (start + length));
                const std::int64_t dot = std::int64_t(w) * 8 + start;
                const std::int64_t left = dot * cell.pitchX;
                if (left >= header.width) break;  // a mask wider than the buffer
                const std::int64_t right =
                    std::min<std::int64_t>((dot + length - 1) * cell.pitchX + cell.width, header.width);
                char* first = pixels + std::size_t(top) * rowBytes + std::size_t(left) * BytesPerPixel;
                const std::size_t span = std::size_t(right - left);
                FillSpan(first, span);
                for (std::int64_t r = 1; r < rows; ++r)
                    std::memcpy(first + std::size_t(r) * rowBytes, first, span * BytesPerPixel);
            }
        }
    }
}

// The runs of dots of one mask row, as [first, end) dot columns; a run
// that crosses a word's edge is one run.
template <typename Visit>
void ForEachRun(const std::uint8_t* row, std::size_t stride, Visit visit) {
    std::int64_t runStart = -1, runEnd = -1;
    for (std::size_t w = 0; w < stride; w += 8) {
        std::uint64_t word;
        std::memcpy(&word, row + w, 8);
        while (word != 0) {
            const int start = std::countr_zero(word);
            const int length = std::countr_one(word >> start);
            word = start + length >= 64 ? 0 : word & (~0ull << (start + length));
            const std::int64_t first = std::int64_t(w) * 8 + start;
            if (first != runEnd) {
                if (runStart >= 0) visit(runStart, runEnd);
                runStart = first;
            }
            runEnd = first + length;
        }
    }
    if (runStart >= 0) visit(runStart, runEnd);
}

// The picture built row by row into an empty buffer in one pass: each pixel
// row is background and dot spans appended in turn, or a copy of the row
// above within the same dot.
void BuildRows(std::string& buffer, const PixelBufferHeader& header, const DotMask& mask, const DotCell& cell,
               const std::string& background) {
    static const DotPattern dots;
    const std::size_t rowBytes = std::size_t(header.width) * BytesPerPixel;
    auto appendDots = [&](std::size_t pixels) {
        for (std::size_t n; pixels > 0; pixels -= n) {
            n = std::min(pixels, PatternPixels);
            buffer.append(dots.bytes, n * BytesPerPixel);
        }
    };
    for (std::int64_t py = 0; py < header.height; ++py) {
        const std::int64_t y = py / cell.pitchY, within = py % cell.pitchY;
        if (within >= cell.height || y >= mask.Down()) {
            buffer.append(background);
        } else if (within > 0) {
            buffer.append(buffer, buffer.size() - rowBytes, rowBytes);
        } else {
            std::int64_t done = 0;  // pixels of this row written
            ForEachRun(mask.Row(y), mask.Stride(), [&](std::int64_t first, std::int64_t end) {
                const std::int64_t left = first * cell.pitchX;
                const std::int64_t right = std::min<std::int64_t>((end - 1) * cell.pitchX + cell.width, header.width);
                buffer.append(background, 0, std::size_t(left - done) * BytesPerPixel);
                appendDots(std::size_t(right - left));
                done = right;
            });
            buffer.append(background, 0, std::size_t(header.width - done) * BytesPerPixel);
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

std::string BlankPixelBuffer(std::int32_t width, std::int32_t height, std::uint32_t colour) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    const std::size_t rowBytes = std::size_t(width) * BytesPerPixel;
    std::string buffer;
    buffer.reserve(PixelBufferHeaderSize + rowBytes * std::size_t(height));
    char word[4];
    StoreLE32(word, std::uint32_t(width));
    buffer.append(word, 4);
    StoreLE32(word, std::uint32_t(height));
    buffer.append(word, 4);
    if (height == 0) return buffer;
    StoreLE32(word, ColourToPixel(colour));
    for (std::int32_t x = 0; x < width; ++x) buffer.append(word, 4);
    // Every other row is a copy of the first: one pass of wide copies.
    for (std::int32_t y = 1; y < height; ++y) buffer.append(buffer, PixelBufferHeaderSize, rowBytes);
    return buffer;
}

void DrawGeometryDots(std::string& pixelBuffer, std::string_view burst, const Geometry& geometry) {
    PixelBufferHeader header{};
    if (!PixelBufferIsComplete(pixelBuffer, header)) return;
    Paint(pixelBuffer, header, MaskOf(burst, geometry, header), CellOf(geometry));
}

std::string DrawGeometryPicture(std::string_view burst, const Geometry& geometry, std::int32_t width,
                                std::int32_t height) {
    const PixelBufferHeader header{std::max(width, 0), std::max(height, 0)};
    std::string buffer = BlankPixelBuffer(header.width, 0, BackgroundColour);
    StoreLE32(buffer.data() + 4, std::uint32_t(header.height));
    if (header.width == 0 || header.height == 0) return buffer;
    const std::string background = BlankPixelBuffer(header.width, 1, BackgroundColour).substr(PixelBufferHeaderSize);
    buffer.reserve(PixelBufferHeaderSize + background.size() * std::size_t(header.height));
    BuildRows(buffer, header, MaskOf(burst, geometry, header), CellOf(geometry), background);
    return buffer;
}

void PlaceGeometryDots(DotMask& mask, std::string_view burst, const Geometry& geometry) {
    if (mask.Across() == 0 || mask.Down() == 0 || burst.empty()) return;
    const ByteStrip strip = StripOfBytes(geometry);
    if (strip.across)
        PlaceAcross(mask, burst, geometry, strip);
    else
        PlaceStacked(mask, burst, geometry, strip);
}

void PaintDotMask(std::string& pixelBuffer, const DotMask& mask, const DotCell& cell) {
    PixelBufferHeader header{};
    if (PixelBufferIsComplete(pixelBuffer, header)) Paint(pixelBuffer, header, mask, cell);
}

void DrawBurst(std::string_view burst, const Geometry& geometry) {
    if (geometry.layout == Layout::EscPos) {
        DrawEscPosBurst(burst, geometry);
        return;
    }
    if (geometry.exact) {
        DrawDots(burst, geometry.layout == Layout::Horizontal ? "HORZ" : "VERT");
        return;
    }
    WritePixelBuffer(DrawGeometryPicture(burst, geometry, SurfaceWidth, SurfaceHeight));
}

std::string ExactPixelBuffer(std::string_view burst, const Geometry& geometry) {
    Geometry onePixel = geometry;
    onePixel.scale = 1;
    const std::uint64_t bytes = burst.size() - std::min<std::uint64_t>(std::uint64_t(geometry.skip), burst.size());
    const std::int64_t height = std::max<std::int64_t>(DotRowsReached(onePixel, bytes), 1);
    return DrawGeometryPicture(burst, onePixel, geometry.width, std::int32_t(std::min<std::int64_t>(height, INT32_MAX)));
}
