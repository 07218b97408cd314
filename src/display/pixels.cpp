// A row's start comes from the geometry's rule, the pixels along it from
// the format, through tables made on first use and kept for the run, INVERT
// folded in: a value of fewer than 8 bits is looked up whole; a value of
// whole bytes byte by byte, a table of 256 shown pixels for each of its
// bytes. That is exact because a colour's shown pixel is a copy of its bits
// (each channel widened by repeating its top bits), so it is the OR of what
// each byte gives; a grey of 8 bits is one byte. The tables stay in the
// nearest cache, where a whole table of 16-bit values (256 KiB) would not.
#include "display/pixels.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "display/camera.h"
#include "display/painter.h"
#include "display/pixel_buffer.h"

namespace {

// For a format of fewer than 8 bits: the shown pixel of every value. For
// one of whole bytes: 256 entries for each byte as stored, the first byte's
// first; the shown pixel of a value is the OR of its bytes' entries.
const std::uint32_t* Tables(const PixelFormatRule& rule, bool invert) {
    static std::mutex lock;
    static std::map<std::pair<PixelFormat, bool>, std::vector<std::uint32_t>> tables;
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::uint32_t>& table = tables[{rule.format, invert}];
    if (!table.empty()) return table.data();
    const std::uint32_t flip = invert ? FullValue(rule) : 0;
    if (rule.bits < 8) {
        table.resize(std::size_t(1) << rule.bits);
        for (std::uint32_t v = 0; v < table.size(); ++v) table[v] = ShownPixel(rule, v ^ flip);
        return table.data();
    }
    const int bytes = BytesPerPixelValue(rule);
    table.resize(std::size_t(256 * bytes));
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (rule.lowFirst ? i : bytes - 1 - i);
        for (std::uint32_t b = 0; b < 256; ++b)
            table[std::size_t(256 * i) + b] = ShownPixel(rule, ((b << shift) ^ flip) & (0xFFu << shift));
    }
    return table.data();
}

// The pixels of a format of whole bytes, a loop for each size.
template <int Bytes>
void DecodeBytes(const std::uint32_t* tables, const std::uint8_t* row, std::int64_t columns, std::uint32_t* out) {
    for (std::int64_t x = 0; x < columns; ++x, row += Bytes) {
        std::uint32_t shown = tables[row[0]];
        if constexpr (Bytes > 1) shown |= tables[256 + row[1]];
        if constexpr (Bytes > 2) shown |= tables[512 + row[2]];
        out[x] = shown;
    }
}

// The values of one row's first `columns` pixels from `row` (the row's
// first byte), as far as `available` bytes reach; the rest are not written.
// Returns the columns decoded: fewer than asked where the bytes end.
std::int64_t DecodeRow(const PixelFormatRule& rule, const std::uint32_t* tables, const std::uint8_t* row,
                       std::int64_t available, std::int64_t columns, std::uint32_t* out) {
    if (rule.bits < 8) {
        const std::uint32_t mask = (1u << rule.bits) - 1;
        const std::int64_t perByte = 8 / rule.bits;
        columns = std::min(columns, available * perByte);
        for (std::int64_t x = 0; x < columns; ++x) out[x] = tables[(row[x / perByte] >> ShiftInByte(rule, x)) & mask];
        return columns;
    }
    const int bytes = BytesPerPixelValue(rule);
    columns = std::min<std::int64_t>(columns, available / bytes);
    if (bytes == 1)
        DecodeBytes<1>(tables, row, columns, out);
    else if (bytes == 2)
        DecodeBytes<2>(tables, row, columns, out);
    else
        DecodeBytes<3>(tables, row, columns, out);
    return columns;
}

std::int64_t RowsReached(std::string_view bytes, const Geometry& g) {
    return DotRowsReached(g, bytes.size());
}

std::string_view AfterSkip(std::string_view burst, const Geometry& g) {
    return burst.substr(std::size_t(std::min<std::uint64_t>(std::uint64_t(g.skip), burst.size())));
}

// DecodePixels into `image`, whose memory is used again.
void DecodeInto(std::string_view burst, const Geometry& g, std::int64_t columns, std::int64_t rows, PixelImage& image) {
    const std::string_view bytes = AfterSkip(burst, g);
    image.width = std::clamp<std::int64_t>(columns, 0, g.width);
    image.height = std::clamp<std::int64_t>(rows, 0, RowsReached(bytes, g));
    // Every pixel is written once: decoded, or background where the bytes
    // end (the memory kept from the frame before holds its pixels).
    const std::uint32_t background = ColourToPixel(BackgroundColour);
    image.pixels.resize(std::size_t(image.width * image.height));
    if (image.width == 0) return;
    const PixelFormatRule& rule = RuleOf(g.pixel);
    if (CameraFormat(rule)) {
        // A camera's decoder writes only the pixels its samples reach.
        std::fill(image.pixels.begin(), image.pixels.end(), background);
        return DecodeCameraPixels(bytes, g, RowsReached(bytes, g), image);
    }
    const std::uint32_t* tables = Tables(rule, g.invert);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::int64_t y = 0; y < image.height; ++y) {
        std::uint32_t* out = image.pixels.data() + y * image.width;
        const std::uint64_t start = PixelOfDot(g, 0, y)->byte;
        const std::int64_t decoded =
            start < bytes.size()
                ? DecodeRow(rule, tables, data + start, std::int64_t(bytes.size() - start), image.width, out)
                : 0;
        std::fill(out + decoded, out + image.width, background);
    }
}

}  // namespace

PixelImage DecodePixels(std::string_view burst, const Geometry& g, std::int64_t columns, std::int64_t rows) {
    PixelImage image;
    DecodeInto(burst, g, columns, rows, image);
    return image;
}

std::int32_t PixelScale(const Geometry& g, std::int64_t rows, std::int32_t width, std::int32_t height) {
    if (g.scale > 0) return g.scale;
    const std::int64_t across = width / std::max<std::int64_t>(g.width, 1);
    const std::int64_t down = rows > 0 ? height / rows : across;
    return std::int32_t(std::max<std::int64_t>(std::min(across, down), 1));
}

Painting RedrawPixelPicture(std::string_view burst, const Geometry& g, std::int32_t width, std::int32_t height,
                            Painting over) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    const std::int32_t scale = PixelScale(g, RowsReached(AfterSkip(burst, g), g), width, height);
    // Only what falls on the buffer is decoded, into memory kept for the
    // next frame (at most a raster's worth): a frame a refresh then costs no
    // fresh pages.
    thread_local PixelImage image;
    DecodeInto(burst, g, (width + scale - 1) / scale, (height + scale - 1) / scale, image);
    return RepaintPixels(image, scale, width, height, std::move(over));
}

PlacedDots PlacePixelPicture(std::string_view burst, const Geometry& g, std::int32_t width, std::int32_t height,
                             PixelImage reuse) {
    PlacedDots placed{DotMask(0, 0), DotCell{}, 0, 0, std::move(reuse)};
    placed.width = std::max(width, 0);
    placed.height = std::max(height, 0);
    placed.scale = PixelScale(g, RowsReached(AfterSkip(burst, g), g), placed.width, placed.height);
    DecodeInto(burst, g, (placed.width + placed.scale - 1) / placed.scale,
               (placed.height + placed.scale - 1) / placed.scale, placed.image);
    return placed;
}

std::string ExactPixelPicture(std::string_view burst, const Geometry& g) {
    const std::int64_t rows = std::max<std::int64_t>(RowsReached(AfterSkip(burst, g), g), 1);
    const auto height = std::int32_t(std::min<std::int64_t>(rows, INT32_MAX));
    return PaintPixels(DecodePixels(burst, g, g.width, height), 1, g.width, height);
}
