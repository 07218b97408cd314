// The painter works a pixel row at a time: the pixel row of a dot row is
// built once, from whole mask bytes, and copied for the other pixel rows of
// the dot; rows between dots are the background row.
#include "display/painter.h"

#include <utility>
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "display/pixel_buffer.h"

namespace {

// The pixels of the 8 dots of every mask byte, for touching cells up to 8
// pixels wide: one copy per mask byte however the dots fall.
template <int PixelsPerDot>
struct ByteRows {
    static constexpr std::size_t Bytes = 8 * PixelsPerDot * BytesPerPixel;
    char pixels[256][Bytes];
    ByteRows() {
        const std::uint32_t dot = ColourToPixel(DotColour), background = ColourToPixel(BackgroundColour);
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 8 * PixelsPerDot; ++k)
                StoreLE32(pixels[b] + k * BytesPerPixel, (b >> (k / PixelsPerDot)) & 1 ? dot : background);
    }
};
constexpr int WidestTableCell = 8;

// A row of `width` pixels of one colour.
std::string ColourRow(std::int32_t width, std::uint32_t colour) {
    std::string row(std::size_t(width) * BytesPerPixel, '\0');
    for (std::int32_t x = 0; x < width; ++x) StoreLE32(row.data() + std::size_t(x) * BytesPerPixel, ColourToPixel(colour));
    return row;
}

template <int PixelsPerDot>
void TableRow(const std::uint8_t* dots, std::int64_t across, std::int32_t width, char* row) {
    static const ByteRows<PixelsPerDot> table;
    const std::int64_t pixels = std::min<std::int64_t>(across * PixelsPerDot, width);
    const std::int64_t wholeBytes = pixels / (8 * PixelsPerDot);
    for (std::int64_t b = 0; b < wholeBytes; ++b) std::memcpy(row + b * table.Bytes, table.pixels[dots[b]], table.Bytes);
    const std::int64_t done = wholeBytes * 8 * PixelsPerDot;
    if (done < pixels)  // a last byte cut by the mask's or the picture's edge
        std::memcpy(row + done * BytesPerPixel, table.pixels[dots[wholeBytes]], std::size_t(pixels - done) * BytesPerPixel);
}

// The pixel row of mask row y for touching cells `pitch` pixels wide, up to
// WidestTableCell, from the table of that width: its pixels up to the
// mask's right edge; those right of it are left as they are.
void TableRowOf(int pitch, const DotMask& mask, std::int64_t y, std::int32_t width, char* row) {
    const std::uint8_t* dots = mask.Row(y);
    const std::int64_t across = mask.Across();
    switch (pitch) {
        case 1: return TableRow<1>(dots, across, width, row);
        case 2: return TableRow<2>(dots, across, width, row);
        case 3: return TableRow<3>(dots, across, width, row);
        case 4: return TableRow<4>(dots, across, width, row);
        case 5: return TableRow<5>(dots, across, width, row);
        case 6: return TableRow<6>(dots, across, width, row);
        case 7: return TableRow<7>(dots, across, width, row);
        default: return TableRow<8>(dots, across, width, row);
    }
}

// Cells of any size: background, then each run of dots as spans.
void SpanRow(const DotMask& mask, std::int64_t y, const DotCell& cell, std::int32_t width, const std::string& dotRow,
             char* row) {
    const std::uint8_t* dots = mask.Row(y);
    for (std::size_t w = 0; w < mask.Stride(); w += 8) {
        std::uint64_t word;
        std::memcpy(&word, dots + w, 8);
        while (word != 0) {
            const int start = std::countr_zero(word);
            const int length = std::countr_one(word >> start);
            word = start + length >= 64 ? 0 : word & (~0ull << (start + length));
            for (std::int64_t dot = std::int64_t(w) * 8 + start, end = dot + length; dot < end;) {
                // Touching cells make one span; others one span each.
                const std::int64_t last = cell.width >= cell.pitchX ? end - 1 : dot;
                const std::int64_t left = dot * cell.pitchX;
                if (left >= width) return;
                const std::int64_t right = std::min<std::int64_t>(last * cell.pitchX + cell.width, width);
                std::memcpy(row + left * BytesPerPixel, dotRow.data(), std::size_t(right - left) * BytesPerPixel);
                dot = last + 1;
            }
        }
    }
}

// Where a new picture's rows go: appended to fresh memory, or written in
// place, over an earlier painting of the same size or onto rows the caller
// owns. In place the rows from `keepFrom` down are left as they are: over a
// painting they lie below both pictures' ink, background in both.
struct RowSink {
    std::string buffer;
    std::size_t rowBytes = 0;
    bool over = false;
    std::int64_t keepFrom = 0;
    char* base = nullptr;  // in place: the top row
    std::size_t pitch = 0;

    RowSink(Painting earlier, std::int32_t width, std::int32_t height, std::int64_t ink)
        : buffer(std::move(earlier.pixels)), rowBytes(std::size_t(width) * BytesPerPixel), keepFrom(height) {
        const std::size_t size = PixelBufferHeaderSize + rowBytes * std::size_t(height);
        const auto header = ReadPixelBufferHeader(buffer);
        over = earlier.inkRows && header && header->width == width && header->height == height && buffer.size() == size;
        if (over) {
            keepFrom = std::max<std::int64_t>(*earlier.inkRows, ink);
            base = buffer.data() + PixelBufferHeaderSize;
            pitch = rowBytes;
            return;
        }
        buffer.assign(PixelBufferHeaderSize, '\0');
        StoreLE32(buffer.data(), std::uint32_t(width));
        StoreLE32(buffer.data() + 4, std::uint32_t(height));
        buffer.reserve(size);
    }
    RowSink(PixelRows onto, std::int32_t width, std::int64_t rows)
        : rowBytes(std::size_t(width) * BytesPerPixel), over(true), keepFrom(rows), base(onto.pixels),
          pitch(onto.pitch) {}
    // Whether row y is still to be written; once one is not, no later one is.
    bool Wanted(std::int64_t y) const { return y < keepFrom; }
    // Where row y may be built: in place over an earlier painting, else in
    // `scratch`, which Put then appends.
    char* Place(std::int64_t y, char* scratch) { return over ? At(y) : scratch; }
    void Put(std::int64_t y, const char* row) {
        if (!over)
            buffer.append(row, rowBytes);
        else if (At(y) != row)
            std::memcpy(At(y), row, rowBytes);
    }
    char* At(std::int64_t y) { return base + std::size_t(y) * pitch; }
};

// The pixel rows a mask's dots reach: below the last dot row with a dot.
std::int64_t DotInk(const DotMask& mask, const DotCell& cell, std::int32_t height) {
    for (std::int64_t y = mask.Down() - 1; y >= 0; --y) {
        const std::uint8_t* dots = mask.Row(y);
        if (std::any_of(dots, dots + mask.Stride(), [](std::uint8_t b) { return b != 0; }))
            return std::min<std::int64_t>(y * cell.pitchY + cell.height, height);
    }
    return 0;
}

}  // namespace

std::string BlankPixelBuffer(std::int32_t width, std::int32_t height, std::uint32_t colour) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    const std::string row = ColourRow(width, colour);
    std::string buffer(PixelBufferHeaderSize, '\0');
    StoreLE32(buffer.data(), std::uint32_t(width));
    StoreLE32(buffer.data() + 4, std::uint32_t(height));
    buffer.reserve(PixelBufferHeaderSize + row.size() * std::size_t(height));
    for (std::int32_t y = 0; y < height; ++y) buffer.append(row);
    return buffer;
}

std::string PaintDots(const DotMask& mask, const DotCell& cell, std::int32_t width, std::int32_t height,
                      std::string reuse) {
    return RepaintDots(mask, cell, width, height, Painting{std::move(reuse), std::nullopt}).pixels;
}

namespace {

// The picture's rows into the sink, down to the first it does not want.
void PaintDotRows(const DotMask& mask, const DotCell& cell, std::int32_t width, std::int32_t height, RowSink& sink) {
    const std::string background = ColourRow(width, BackgroundColour);
    const bool table = cell.width == cell.pitchX && cell.pitchX <= WidestTableCell;
    const std::string dots = table ? std::string() : ColourRow(width, DotColour);
    // The pixels a table row writes; right of them the row is background.
    const std::size_t tableBytes =
        table ? std::size_t(std::min<std::int64_t>(mask.Across() * cell.pitchX, width)) * BytesPerPixel : 0;
    std::string scratch = background;
    // The pixel row of the dot row being painted: built once, in place where
    // the picture is painted over an earlier one, and copied for the dot's
    // other pixel rows.
    const char* row = scratch.data();
    for (std::int64_t py = 0; py < height && sink.Wanted(py); ++py) {
        const std::int64_t y = py / cell.pitchY, within = py % cell.pitchY;
        if (within >= cell.height || y >= mask.Down()) {
            sink.Put(py, background.data());
            continue;
        }
        if (within == 0) {
            char* place = sink.Place(py, scratch.data());
            if (table) {
                // The scratch row's background right of the table's pixels
                // is never written over.
                if (place != scratch.data())
                    std::memcpy(place + tableBytes, background.data() + tableBytes, background.size() - tableBytes);
                TableRowOf(cell.pitchX, mask, y, width, place);
            } else {
                std::memcpy(place, background.data(), background.size());
                SpanRow(mask, y, cell, width, dots, place);
            }
            row = place;
        }
        sink.Put(py, row);
    }
}

}  // namespace

Painting RepaintDots(const DotMask& mask, const DotCell& cell, std::int32_t width, std::int32_t height,
                     Painting over) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    const std::int64_t ink = DotInk(mask, cell, height);
    RowSink sink(std::move(over), width, height, ink);
    PaintDotRows(mask, cell, width, height, sink);
    return Painting{std::move(sink.buffer), std::int32_t(ink)};
}

namespace {

// The rows that a picture of pixel values reaches; below them, background.
std::int64_t PixelInk(const PixelImage& image, std::int32_t scale, std::int32_t height) {
    return std::min<std::int64_t>(image.height * std::max(scale, 1), std::max(height, 0));
}

void PaintPixelRows(const PixelImage& image, std::int32_t scale, std::int32_t width, std::int32_t height,
                    RowSink& sink);

}  // namespace

std::string PaintDots(const PlacedDots& dots, std::string reuse) {
    if (dots.scale > 0) return PaintPixels(dots.image, dots.scale, dots.width, dots.height, std::move(reuse));
    return PaintDots(dots.mask, dots.cell, dots.width, dots.height, std::move(reuse));
}

std::int32_t InkRows(const PlacedDots& dots) {
    if (dots.scale > 0) return std::int32_t(PixelInk(dots.image, dots.scale, dots.height));
    return std::int32_t(DotInk(dots.mask, dots.cell, std::max(dots.height, 0)));
}

std::int32_t InkColumns(const PlacedDots& dots) {
    const std::int32_t width = std::max(dots.width, 0);
    if (dots.scale <= 0) return width;
    return std::int32_t(std::clamp<std::int64_t>(dots.image.width * dots.scale, 0, width));
}

void PaintDotsOnto(const PlacedDots& dots, PixelRows onto, std::int32_t width, std::int32_t rows) {
    width = std::clamp(width, 0, std::max(dots.width, 0));
    rows = std::clamp(rows, 0, std::max(dots.height, 0));
    RowSink sink(onto, width, rows);
    if (dots.scale > 0) return PaintPixelRows(dots.image, dots.scale, width, rows, sink);
    PaintDotRows(dots.mask, dots.cell, width, rows, sink);
}

std::string PaintPixels(const PixelImage& image, std::int32_t scale, std::int32_t width, std::int32_t height,
                        std::string reuse) {
    return RepaintPixels(image, scale, width, height, Painting{std::move(reuse), std::nullopt}).pixels;
}

Painting RepaintPixels(const PixelImage& image, std::int32_t scale, std::int32_t width, std::int32_t height,
                       Painting over) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    const std::int64_t ink = PixelInk(image, scale, height);
    RowSink sink(std::move(over), width, height, ink);
    PaintPixelRows(image, scale, width, height, sink);
    return Painting{std::move(sink.buffer), std::int32_t(ink)};
}

namespace {

// The top `height` rows of the picture, `width` pixels of each, into the
// sink: each image row built once and put as often as its cells are tall.
void PaintPixelRows(const PixelImage& image, std::int32_t scale, std::int32_t width, std::int32_t height,
                    RowSink& sink) {
    // A pixel value stored little-endian is the PixelBuffer's B, G, R, 0.
    static_assert(std::endian::native == std::endian::little);
    scale = std::max(scale, 1);
    const std::uint32_t background = ColourToPixel(BackgroundColour);
    // The image's columns that reach the picture, the last one perhaps cut.
    const std::int64_t across = std::min<std::int64_t>(image.width, (std::int64_t(width) + scale - 1) / scale);
    std::vector<std::uint32_t> row(std::size_t(width), background);
    auto* rowBytes = reinterpret_cast<char*>(row.data());
    for (std::int64_t py = 0; py < height && sink.Wanted(py); ++py) {
        const std::int64_t y = py / scale;
        if (y >= image.height && py % scale == 0) std::fill(row.begin(), row.end(), background);
        if (y < image.height && scale == 1) {
            // One pixel a pixel: the image's row goes straight where the
            // sink keeps it (a window's row), the background right of it
            // from the row built once.
            char* at = sink.Place(py, rowBytes);
            const std::size_t ink = std::size_t(across) * BytesPerPixel;
            std::memcpy(at, image.pixels.data() + y * image.width, ink);
            if (at != rowBytes) std::memcpy(at + ink, rowBytes + ink, sink.rowBytes - ink);
            sink.Put(py, at);
            continue;
        }
        if (y < image.height && py % scale == 0) {
            const std::uint32_t* pixels = image.pixels.data() + y * image.width;
            for (std::int64_t x = 0; x < across; ++x) {
                const std::int64_t left = x * scale;
                std::fill_n(row.begin() + left, std::min<std::int64_t>(scale, width - left), pixels[x]);
            }
        }
        sink.Put(py, rowBytes);
    }
}

}  // namespace
