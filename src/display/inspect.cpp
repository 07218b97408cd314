#include "display/inspect.h"

#include <algorithm>

#include "display/pixel_buffer.h"
#include "display/pixels.h"

namespace {

constexpr std::int64_t OriginalColumns = SurfaceWidth / 2;  // 300 dot columns of 2 pixels

bool BitSet(std::string_view burst, std::uint64_t offset, int bit) {
    return (static_cast<unsigned char>(burst[offset]) >> bit & 1) != 0;
}

// The original drawing: dot (column, row) starts at pixel offset 2 column +
// 2400 row, so columns past 299 lie one pixel row lower per 300 columns and
// may cover the same pixel as another dot.
std::optional<ByteAndBit> OriginalByte(std::string_view burst, bool horizontal, std::int64_t x, std::int64_t y) {
    if (x < 0 || x >= SurfaceWidth || y < 0 || y >= SurfaceHeight) return std::nullopt;
    std::optional<ByteAndBit> found;
    for (std::int64_t band = 0; band <= y && (band == 0 || !horizontal); ++band) {
        const std::int64_t lifted = y - band;
        if (lifted % 4 > 1) continue;  // the gap under a dot row
        const std::int64_t row = lifted / 4, column = band * OriginalColumns + x / 2;
        std::int64_t index = 0;
        if (horizontal) {
            index = (row / 8) * OriginalColumns + column;
        } else {
            if (row >= 240) continue;  // a column holds 30 bytes
            index = column * 30 + row / 8;
        }
        if (index >= std::int64_t(burst.size())) continue;
        const ByteAndBit candidate{std::uint64_t(index), int(row % 8)};
        if (BitSet(burst, candidate.offset, candidate.bit)) return candidate;
        if (!found) found = candidate;
    }
    return found;
}

std::optional<ByteAndBit> GeneralByte(std::string_view burst, const Geometry& geometry, std::int64_t x, std::int64_t y) {
    const DotCell cell = CellOf(geometry);
    if (x < 0 || y < 0 || x % cell.pitchX >= cell.width || y % cell.pitchY >= cell.height) return std::nullopt;
    const std::optional<BitPlace> place = BitOfDot(geometry, x / cell.pitchX, y / cell.pitchY);
    if (!place) return std::nullopt;
    const std::uint64_t offset = place->byte + std::uint64_t(geometry.skip);
    if (offset >= burst.size()) return std::nullopt;
    return ByteAndBit{offset, place->bit};
}

// A grey or colour pixel: the cell of the scale it is drawn at.
std::optional<ByteAndBit> PixelBytes(std::string_view burst, const Geometry& geometry, std::int64_t x, std::int64_t y) {
    const auto skip = std::uint64_t(geometry.skip);
    const std::uint64_t after = burst.size() - std::min<std::uint64_t>(skip, burst.size());
    const std::int32_t scale = PixelScale(geometry, DotRowsReached(geometry, after), SurfaceWidth, SurfaceHeight);
    if (x < 0 || y < 0) return std::nullopt;
    const std::optional<PixelPlace> place = PixelOfDot(geometry, x / scale, y / scale);
    if (!place || place->byte + std::uint64_t(place->bytes) > after) return std::nullopt;
    return ByteAndBit{place->byte + skip, place->shift, place->bytes, std::min(place->bits, 8)};
}

}  // namespace

std::optional<ByteAndBit> ByteAtPixel(std::string_view burst, const Geometry& geometry, std::int64_t x,
                                      std::int64_t y) {
    // A compressed frame's pixels are no bytes of their own.
    if (IsPrinterLayout(geometry.layout) || CompressedFormat(RuleOf(geometry.pixel)))
        return std::nullopt;
    if (geometry.exact) return OriginalByte(burst, geometry.layout == Layout::Horizontal, x, y);
    if (geometry.pixel != PixelFormat::Mono) return PixelBytes(burst, geometry, x, y);
    return GeneralByte(burst, geometry, x, y);
}
