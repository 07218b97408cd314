#include "display/geometry.h"

#include <algorithm>
#include <iterator>

#include "display/pixel_buffer.h"

namespace {

constexpr int DotsPerByte = 8;

// Bytes of one dot column (Vertical) and of one row (Rows).
std::int64_t BytesPerColumn(const Geometry& g) { return g.height / DotsPerByte; }
std::int64_t BytesPerRow(const Geometry& g) { return (std::int64_t(g.width) + DotsPerByte - 1) / DotsPerByte; }

// The place of a bit along its strip: 0 is the first dot.
int PlaceInStrip(const Geometry& g, int bit) { return g.bits == BitOrder::MsbFirst ? 7 - bit : bit; }

}  // namespace

// -------------------------------------------------------------------- rule

ByteStrip StripOfBytes(const Geometry& g) { return {g.layout == Layout::Rows, g.bits == BitOrder::MsbFirst}; }

DotPoint DotOfBit(const Geometry& g, std::uint64_t byteIndex, int bit) {
    const auto i = std::int64_t(byteIndex);
    const int k = PlaceInStrip(g, bit);
    switch (g.layout) {
    case Layout::Horizontal:
        return {i % g.width, (i / g.width) * DotsPerByte + k};
    case Layout::Rows:
        return {(i % BytesPerRow(g)) * DotsPerByte + k, i / BytesPerRow(g)};
    case Layout::Vertical:
    default: {
        const std::int64_t column = BytesPerColumn(g), band = column * g.width;
        const std::int64_t inBand = i % band;
        return {inBand / column, (i / band) * g.height + (inBand % column) * DotsPerByte + k};
    }
    }
}

std::optional<BitPlace> BitOfDot(const Geometry& g, std::int64_t x, std::int64_t y) {
    if (x < 0 || x >= g.width || y < 0) return std::nullopt;
    std::int64_t byte = 0;
    int k = 0;
    switch (g.layout) {
    case Layout::Horizontal:
        byte = (y / DotsPerByte) * g.width + x;
        k = int(y % DotsPerByte);
        break;
    case Layout::Rows:
        byte = y * BytesPerRow(g) + x / DotsPerByte;
        k = int(x % DotsPerByte);
        break;
    case Layout::Vertical:
    default: {
        const std::int64_t column = BytesPerColumn(g), inBand = y % g.height;
        byte = (y / g.height) * column * g.width + x * column + inBand / DotsPerByte;
        k = int(inBand % DotsPerByte);
    }
    }
    return BitPlace{std::uint64_t(byte), PlaceInStrip(g, k)};
}

std::int64_t DotRowsReached(const Geometry& g, std::uint64_t bytes) {
    if (bytes == 0) return 0;
    const auto last = std::int64_t(bytes - 1);
    switch (g.layout) {
    case Layout::Horizontal:
        return (last / g.width + 1) * DotsPerByte;
    case Layout::Rows:
        return last / BytesPerRow(g) + 1;
    case Layout::Vertical:
    default: {
        // A band whose first column is complete reaches its full height.
        const std::int64_t column = BytesPerColumn(g), band = column * g.width;
        const std::int64_t inBand = last % band;
        return (last / band) * g.height + (inBand >= column - 1 ? g.height : (inBand + 1) * DotsPerByte);
    }
    }
}

std::uint64_t BurstBytesFor(const Geometry& g, std::int64_t width, std::int64_t height) {
    width = std::min<std::int64_t>(width, g.width);
    if (width <= 0 || height <= 0) return std::uint64_t(g.skip);
    // The bottom-right dot lies in the last byte in every layout.
    return BitOfDot(g, width - 1, height - 1)->byte + 1 + std::uint64_t(g.skip);
}

DotCell CellOf(const Geometry& g) {
    if (g.scale <= 0) return {2, 4, 2, 2};
    return {g.scale, g.scale, g.scale, g.scale};
}

std::int64_t DotsAcross(const Geometry& g, std::int64_t pixels) {
    const DotCell cell = CellOf(g);
    return pixels <= 0 ? 0 : (pixels + cell.pitchX - 1) / cell.pitchX;
}

std::int64_t DotsDown(const Geometry& g, std::int64_t pixels) {
    const DotCell cell = CellOf(g);
    return pixels <= 0 ? 0 : (pixels + cell.pitchY - 1) / cell.pitchY;
}
