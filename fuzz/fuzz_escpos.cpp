// The printer page with arbitrary streams. Input: one byte that picks the
// check, then its parameters and the bytes.
//   0  any stream on a page of any width, with any number of rows kept:
//      nothing is read outside the burst (AddressSanitizer), the page is no
//      taller than the stream's feeds, text, images, codes, cuts and pages
//      allow (a bound counted here from every place a command could start),
//      no dot lies outside the page, the stream fed in two pieces, cut
//      where the input says, prints the same roll as fed at once, and what
//      the inspector names for a dot is in the stream and could have
//      printed it.
//   1  ESC * bands, 2  GS v 0 blocks, 3  GS ( L store and print: a stream
//      of only these image commands around arbitrary data, its last
//      command cut anywhere, gives the dots the raw geometry of the data
//      gives, at the mode's dot proportions, and nothing else.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "display/pixel_buffer.h"
#include "display/placement.h"
#include "printer/escpos_images.h"
#include "printer/roll_picture.h"

namespace {

#define HARNESS __attribute__((no_sanitize("coverage")))

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    int Byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    std::string_view Rest() const { return {reinterpret_cast<const char*>(data), size}; }
};

Geometry Page(int width) {
    return ReceiptPageGeometry(width);
}

// ------------------------------------------------------ any stream: bounds

HARNESS std::uint64_t At(std::string_view s, std::size_t i) {
    return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

HARNESS std::uint64_t Rows(std::string_view s, std::size_t dataStart, std::uint64_t perRow, std::uint64_t declared) {
    if (perRow == 0 || dataStart >= s.size()) return 0;
    return std::min(declared, (s.size() - dataStart + perRow - 1) / perRow);
}

// The most any printed thing can be: a character 8 x 24, a barcode 255 with
// HRI above and below, a QR code of 177 modules of 16, a PDF417 of 90 rows
// of 8 x 8, a page mode area 2^14 down from 2^14.
constexpr std::uint64_t Line = 255, Barcode = 255 + 2 * 24, TwoD = 177 * 16 + 90 * 64, PageArea = 2 << 14;

// Every byte at which a command could start adds the most that command
// could feed: a line feed or a character that wraps 255 (the widest
// spacing) or the tallest line, ESC d n lines of 255, a raster the rows its
// data holds (twice for double height) plus the feed that prints the line
// before it, a barcode or 2D code or page at most its largest, a cut its
// feed and its row, a stored image's print the tallest any store could be
// (8 dots a byte of the stream, twice for double height).
HARNESS std::uint64_t HeightBound(std::string_view s) {
    std::uint64_t bound = 24 * 8, stored = 16 * s.size();
    for (std::size_t i = 0; i < s.size(); ++i) {
        const std::uint64_t b = At(s, i);
        if (b == 0x0A || b >= 0x20 || b == 0x09 || b == 0x0C) bound += Line + 24 * 8;
        if (b == 0x1D && At(s, i + 1) == 'k') bound += Line + Barcode;
        if (b == 0x1D && At(s, i + 1) == '(' && At(s, i + 2) == 'k') bound += Line + TwoD;
        if ((b == 0x1C && At(s, i + 1) == 'p') || (b == 0x1D && At(s, i + 1) == '/')) bound += Line + stored;
        if (b == 0x0C) bound += PageArea;
        if (b == 0x1D && At(s, i + 1) == 'V') bound += Line + 255 + 1;
        if (b == 0x1B && (At(s, i + 1) == 'i' || At(s, i + 1) == 'm')) bound += Line + 1;
        if (b == 0x1B && At(s, i + 1) == 'd') bound += 255 * At(s, i + 2);
        if (b == 0x1D && At(s, i + 1) == 'v' && At(s, i + 2) == '0')
            bound += 255 + 2 * Rows(s, i + 8, At(s, i + 4) | At(s, i + 5) << 8, At(s, i + 6) | At(s, i + 7) << 8);
        // GS ( L / GS 8 L: the body starts after 2 or 4 length bytes.
        const bool graphics = b == 0x1D && At(s, i + 2) == 'L' && (At(s, i + 1) == '(' || At(s, i + 1) == '8');
        if (graphics) bound += Line;
    }
    // Each print of the store prints at most the tallest store.
    for (std::size_t i = 0; i + 2 < s.size(); ++i)
        if (At(s, i) == 0x1D && At(s, i + 2) == 'L') bound += stored;
    return bound;
}

// What the inspector names for a dot: a printed dot always has a source; a
// byte named lies in the stream; an image's bit named is a set bit, the one
// that printed the dot. Up to 2048 dots, spread over the roll.
HARNESS void CheckDotSources(const EscPosPrinter& printer, const DotMask& dots) {
    const std::string& stream = printer.Stream();
    const std::int64_t total = dots.Down() * dots.Across(), step = std::max<std::int64_t>(1, total / 2048);
    for (std::int64_t at = 0; at < total; at += step) {
        const std::int64_t x = at % dots.Across(), y = at / dots.Across();
        const EscPosDotSource source = printer.DotSource(x, y);
        using Kind = EscPosDotSource::Kind;
        if (dots.At(x, y) && source.kind == Kind::NoDot) std::abort();
        if ((source.kind == Kind::Byte || source.kind == Kind::Bit) && source.offset >= stream.size()) std::abort();
        if (source.kind == Kind::Bit && (source.bit < 0 || source.bit > 7)) std::abort();
        if (source.kind == Kind::Bit && !(static_cast<unsigned char>(stream[source.offset]) >> source.bit & 1))
            std::abort();
    }
}

// The stream fed in two pieces gives the roll it gives at once.
HARNESS void CheckPieces(std::string_view stream, int width, std::size_t split) {
    EscPosPrinter once(width, 1 << 14), pieces(width, 1 << 14);
    once.Feed(stream);
    split = stream.empty() ? 0 : split % stream.size();
    pieces.Feed(stream.substr(0, split));
    pieces.Feed(stream.substr(split));
    if (once.Height() != pieces.Height() || once.CutReceipts().size() != pieces.CutReceipts().size()) std::abort();
    const std::int64_t rows = std::min<std::int64_t>(once.Height(), 1 << 14);
    const DotMask a = once.Rows(0, rows), b = pieces.Rows(0, rows);
    for (std::int64_t y = 0; y < rows; ++y)
        if (std::memcmp(a.Row(y), b.Row(y), a.Stride()) != 0) std::abort();
    CheckDotSources(once, a);
}

HARNESS void CheckAnyStream(Input in) {
    const int width = 1 + (in.Byte() | in.Byte() << 8) % 1024;
    const int kept = in.Byte();
    const std::size_t split = std::size_t(in.Byte() | in.Byte() << 8);
    const std::string_view stream = in.Rest();
    CheckPieces(stream, width, split);
    const EscPosPage page = PrintEscPos(stream, Page(width), kept == 0 ? 1 << 20 : kept);
    if (page.width != width || page.dots.Across() != width) std::abort();
    if (page.height < 0 || std::uint64_t(page.height) > HeightBound(stream)) std::abort();
    if (page.dots.Down() > page.height || (kept != 0 && page.dots.Down() > kept)) std::abort();
    // Bits past the page's width would be painted beyond its edge.
    for (std::int64_t y = 0; y < page.dots.Down(); ++y)
        for (std::int64_t x = width; x < std::int64_t(page.dots.Stride()) * 8; ++x)
            if (page.dots.Row(y)[x / 8] >> (x % 8) & 1) std::abort();
}

// ------------------------------------------ image commands: the raw geometry

// The page must hold exactly the raw geometry's dots of `data`, each drawn
// size.width x size.height from the top left, cut at the page's width.
HARNESS void CheckAgainstRaw(const EscPosPage& page, std::string_view data, const Geometry& raw, escpos::DotSize size,
                             std::int64_t height) {
    if (page.height != height) std::abort();
    const std::string rawDots = ExactPixelBuffer(data, raw);
    const PixelBufferHeader header = *ReadPixelBufferHeader(rawDots);
    const std::uint32_t blue = ColourToPixel(DotColour);
    auto rawAt = [&](std::int64_t x, std::int64_t y) {
        if (x >= header.width || y >= header.height) return false;
        return LoadLE32(rawDots.data() + PixelBufferHeaderSize + 4 * std::size_t(y * header.width + x)) == blue;
    };
    for (std::int64_t y = 0; y < page.dots.Down(); ++y)
        for (std::int64_t x = 0; x < page.dots.Across(); ++x)
            if (page.dots.At(x, y) != rawAt(x / size.width, y / size.height)) std::abort();
    // Every raw dot in reach of the page is on it.
    for (std::int64_t y = page.dots.Down(); y < height; ++y)
        for (std::int64_t x = 0; x < page.dots.Across(); ++x)
            if (rawAt(x / size.width, y / size.height)) std::abort();
}

HARNESS void CheckColumnBands(Input in) {
    static constexpr int Modes[] = {0, 1, 32, 33};
    const escpos::ColumnMode mode = *escpos::ColumnModeOf(Modes[in.Byte() % 4]);
    const int columns = 1 + (in.Byte() | in.Byte() << 8) % 700;
    const int width = in.Byte() % 2 ? 576 : 1 + in.Byte() % 200;
    const std::string_view data = in.Rest();
    const auto band = std::size_t(escpos::ColumnImageBytes(mode, columns));
    std::string stream = {escpos::ESC, '3', 24};
    std::int64_t bands = 0;
    for (std::size_t at = 0; at < data.size(); at += band, ++bands) {
        stream += escpos::ColumnImageHeader(mode.m, columns);
        stream += data.substr(at, band);
        if (at + band <= data.size()) stream += escpos::LF;
    }
    const EscPosPage page = PrintEscPos(stream, Page(width), 1 << 20);
    CheckAgainstRaw(page, data, escpos::ColumnImageGeometry(mode, columns), mode.dot, bands * 24);
}

HARNESS void CheckRasterBlocks(Input in) {
    const int m = in.Byte() % 4;
    const int perRow = 1 + in.Byte() % 100, blockRows = 1 + in.Byte() % 32;
    const int width = in.Byte() % 2 ? 576 : 1 + in.Byte() % 200;
    const std::string_view data = in.Rest();
    const escpos::DotSize size = *escpos::RasterDotSize(m);
    const auto block = std::size_t(perRow) * std::size_t(blockRows);
    std::string stream;
    for (std::size_t at = 0; at < data.size(); at += block) {
        stream += escpos::RasterImageHeader(m, perRow, blockRows);
        stream += data.substr(at, block);
    }
    const std::int64_t rows = std::int64_t((data.size() + std::size_t(perRow) - 1) / std::size_t(perRow));
    const EscPosPage page = PrintEscPos(stream, Page(width), 1 << 20);
    CheckAgainstRaw(page, data, escpos::RasterImageGeometry(perRow * 8), size, rows * size.height);
}

HARNESS void CheckStoredRaster(Input in) {
    const int bx = 1 + in.Byte() % 2, by = 1 + in.Byte() % 2;
    const int dots = 1 + (in.Byte() | in.Byte() << 8) % 700;
    const int width = in.Byte() % 2 ? 576 : 1 + in.Byte() % 200;
    const std::string_view data = in.Rest().substr(0, 60000);
    const int perRow = (dots + 7) / 8;
    const int rows = int((data.size() + std::size_t(perRow) - 1) / std::size_t(perRow));
    const int length = 10 + int(data.size());
    std::string stream = {escpos::GS, '(', 'L', char(length & 0xFF), char(length >> 8), '0', 112, '0', char(bx),
                          char(by), '1', char(dots & 0xFF), char(dots >> 8), char(rows & 0xFF), char(rows >> 8)};
    stream += data;
    stream += std::string{escpos::GS, '(', 'L', 2, 0, '0', 50};
    const EscPosPage page = PrintEscPos(stream, Page(width), 1 << 20);
    CheckAgainstRaw(page, data, escpos::RasterImageGeometry(dots), {bx, by}, std::int64_t(rows) * by);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Input in{data + 1, size - 1};
    switch (data[0] % 4) {
    case 0: CheckAnyStream(in); break;
    case 1: CheckColumnBands(in); break;
    case 2: CheckRasterBlocks(in); break;
    default: CheckStoredRaster(in); break;
    }
    return 0;
}
