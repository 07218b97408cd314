// The printer page: short command streams and the dots they must give, on
// a narrow page so each expectation is a few rectangles of dots.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/painter.h"
#include "display/pixel_buffer.h"
#include "display/placement.h"
#include "printer/roll_picture.h"
#include "roll_oracles.h"

namespace {

using Dots = std::set<std::pair<long, long>>;

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += char(v);
    return bytes;
}

Geometry PageGeometry(int width, long skip = 0) {
    Geometry g = ReceiptPageGeometry(width);
    g.skip = skip;
    return g;
}

Dots DotsOf(const EscPosPage& page) {
    Dots dots;
    for (long y = 0; y < page.dots.Down(); ++y)
        for (long x = 0; x < page.dots.Across(); ++x)
            if (page.dots.At(x, y)) dots.insert({x, y});
    return dots;
}

struct Rect {
    long x, y, w, h;
};

Dots Rects(std::initializer_list<Rect> rects) {
    Dots dots;
    for (const Rect& r : rects)
        for (long y = r.y; y < r.y + r.h; ++y)
            for (long x = r.x; x < r.x + r.w; ++x) dots.insert({x, y});
    return dots;
}

Dots Shifted(const Dots& dots, long dx, long dy) {
    Dots moved;
    for (auto [x, y] : dots) moved.insert({x + dx, y + dy});
    return moved;
}

EscPosPage Print(const std::string& stream, int width = 48, long rowsKept = 1000, long skip = 0) {
    return PrintEscPos(stream, PageGeometry(width, skip), rowsKept);
}

constexpr int ESC = 0x1B, GS = 0x1D, FS = 0x1C, LF = 0x0A;

struct StreamCase {
    const char* what;
    std::string stream;
    Dots dots;
    long height;
    int width = 48;
};

std::vector<StreamCase> StreamCases() {
    const std::string column24 = Bytes({ESC, '*', 33, 1, 0, 0xFF, 0xFF, 0xFF});
    const std::string raster8 = Bytes({GS, 'v', '0', 0, 1, 0, 1, 0, 0xFF});
    const std::string store = Bytes({GS, '(', 'L', 12, 0, 48, 112, 48, 1, 1, 49, 3, 0, 2, 0, 0xE0, 0x40});
    const std::string print = Bytes({GS, '(', 'L', 2, 0, 48, 50});
    return {
        // ESC *: every mode, most significant bit on top, the printer's proportions
        {"ESC * 33: 3 bytes a column, first on top", Bytes({ESC, '*', 33, 2, 0, 0xFF, 0x00, 0x01, 0x80, 0, 0}),
         Rects({{0, 0, 1, 8}, {0, 23, 1, 1}, {1, 0, 1, 1}}), 24},
        {"ESC * 32: dots 2 wide", Bytes({ESC, '*', 32, 1, 0, 0x80, 0x00, 0x01}), Rects({{0, 0, 2, 1}, {0, 23, 2, 1}}),
         24},
        {"ESC * 0: dots 2 wide and 3 high", Bytes({ESC, '*', 0, 1, 0, 0x81}), Rects({{0, 0, 2, 3}, {0, 21, 2, 3}}), 24},
        {"ESC * 1: dots 3 high", Bytes({ESC, '*', 1, 2, 0, 0x80, 0x01}), Rects({{0, 0, 1, 3}, {1, 21, 1, 3}}), 24},
        {"ESC * images follow each other in the line", column24 + Bytes({ESC, '*', 0, 1, 0, 0xFF}),
         Rects({{0, 0, 3, 24}}), 24},
        // line feeds and spacing
        {"bands touch with ESC 3 24", Bytes({ESC, '3', 24}) + column24 + Bytes({LF}) + column24 + Bytes({LF}),
         Rects({{0, 0, 1, 48}}), 48},
        {"default spacing is 30 dots", column24 + Bytes({LF}) + column24 + Bytes({LF}),
         Rects({{0, 0, 1, 24}, {0, 30, 1, 24}}), 60},
        {"ESC 2 restores 30", Bytes({ESC, '3', 5, ESC, '2', LF}), {}, 30},
        {"ESC J n feeds n dots", Bytes({ESC, 'J', 10}) + raster8, Rects({{0, 10, 8, 1}}), 11},
        {"ESC d n feeds n lines", Bytes({ESC, '3', 7, ESC, 'd', 2}), {}, 14},
        {"CR does nothing: CR LF is one line", Bytes({0x0D, LF, 0x0D}), {}, 30},
        {"a feed on an empty page still moves the paper", Bytes({LF, LF}), {}, 60},
        // raster images
        {"GS v 0 0: rows of bytes, MSB on the left", Bytes({GS, 'v', '0', 0, 1, 0, 2, 0, 0x80, 0x01}),
         Rects({{0, 0, 1, 1}, {7, 1, 1, 1}}), 2},
        {"GS v 0 1: double width", Bytes({GS, 'v', '0', 1, 1, 0, 2, 0, 0x80, 0x01}),
         Rects({{0, 0, 2, 1}, {14, 1, 2, 1}}), 2},
        {"GS v 0 2: double height", Bytes({GS, 'v', '0', 2, 1, 0, 2, 0, 0x80, 0x01}),
         Rects({{0, 0, 1, 2}, {7, 2, 1, 2}}), 4},
        {"GS v 0 51: both, written as a digit", Bytes({GS, 'v', '0', 51, 1, 0, 2, 0, 0x80, 0x01}),
         Rects({{0, 0, 2, 2}, {14, 2, 2, 2}}), 4},
        {"GS v 0 with an unknown m is skipped whole", Bytes({GS, 'v', '0', 9, 1, 0, 1, 0, 0x0A}) + raster8,
         Rects({{0, 0, 8, 1}}), 1},
        {"images stack without gaps", raster8 + raster8, Rects({{0, 0, 8, 2}}), 2},
        {"text in the line is printed before a raster", Bytes({ESC, '3', 24}) + column24 + raster8,
         Rects({{0, 0, 1, 24}, {0, 24, 8, 1}}), 25},
        {"GS ( L stores, function 50 prints", store + print, Rects({{0, 0, 3, 1}, {1, 1, 1, 1}}), 2},
        {"GS ( L bx 2: double width",
         Bytes({GS, '(', 'L', 12, 0, 48, 112, 48, 2, 1, 49, 3, 0, 2, 0, 0xE0, 0x40}) + print,
         Rects({{0, 0, 6, 1}, {2, 1, 2, 1}}), 2},
        {"GS 8 L: four length bytes", Bytes({GS, '8', 'L', 12, 0, 0, 0, 48, 112, 48, 1, 1, 49, 3, 0, 2, 0, 0xE0, 0x40}) +
                                          Bytes({GS, '8', 'L', 2, 0, 0, 0, 48, 50}),
         Rects({{0, 0, 3, 1}, {1, 1, 1, 1}}), 2},
        {"printing empties the store", store + print + print, Rects({{0, 0, 3, 1}, {1, 1, 1, 1}}), 2},
        {"function 50 with nothing stored", print, {}, 0},
        {"ESC @ drops the store", store + Bytes({ESC, '@'}) + print, {}, 0},
        // justification, margins, positions
        {"ESC a 1 centres an image", Bytes({ESC, 'a', 1}) + raster8, Rects({{20, 0, 8, 1}}), 1},
        {"ESC a 2 puts it on the right", Bytes({ESC, 'a', 2}) + raster8, Rects({{40, 0, 8, 1}}), 1},
        {"ESC a '1' is centre too", Bytes({ESC, 'a', '1'}) + raster8, Rects({{20, 0, 8, 1}}), 1},
        {"ESC a 2 justifies a line", Bytes({ESC, 'a', 2}) + column24 + Bytes({LF}), Rects({{47, 0, 1, 24}}), 30},
        {"ESC a in the middle of a line is ignored", column24 + Bytes({ESC, 'a', 2, LF}) + column24,
         Rects({{0, 0, 1, 24}, {0, 30, 1, 24}}), 54},
        {"GS L in the middle of a line is ignored", column24 + Bytes({GS, 'L', 4, 0, LF}) + column24,
         Rects({{0, 0, 1, 24}, {0, 30, 1, 24}}), 54},
        {"GS L sets the left margin", Bytes({GS, 'L', 4, 0}) + raster8, Rects({{4, 0, 8, 1}}), 1},
        {"GS W narrows the area that justification uses",
         Bytes({GS, 'L', 4, 0, GS, 'W', 16, 0, ESC, 'a', 2}) + raster8, Rects({{12, 0, 8, 1}}), 1},
        {"ESC $ moves to an absolute position", Bytes({ESC, '$', 10, 0}) + column24, Rects({{10, 0, 1, 24}}), 24},
        {"ESC $ from the left margin", Bytes({GS, 'L', 5, 0, ESC, '$', 10, 0}) + column24, Rects({{15, 0, 1, 24}}), 24},
        {"ESC $ past the area is ignored", Bytes({ESC, '$', 100, 0}) + column24, Rects({{0, 0, 1, 24}}), 24},
        {"ESC \\ moves back", column24 + column24 + Bytes({ESC, '\\', 0xFF, 0xFF}) + column24, Rects({{0, 0, 2, 24}}),
         24},
        {"ESC @ resets spacing and justification", Bytes({ESC, '3', 5, ESC, 'a', 2, ESC, '@'}) + column24 + Bytes({LF}),
         Rects({{0, 0, 1, 24}}), 30},
        {"ESC @ drops the unprinted line", column24 + Bytes({ESC, '@', LF}), {}, 30},
        // cut at the edges and at the end of the burst
        {"an image wider than the paper is cut", Bytes({GS, 'v', '0', 0, 3, 0, 1, 0, 0xFF, 0xFF, 0xFF}),
         Rects({{0, 0, 16, 1}}), 1, 16},
        {"column image cut at the right edge", Bytes({ESC, '*', 32, 10, 0}) + std::string(30, '\xFF'),
         Rects({{0, 0, 16, 24}}), 24, 16},
        {"a raster cut short draws the rows it has", Bytes({GS, 'v', '0', 0, 1, 0, 4, 0, 0xFF, 0xFF}),
         Rects({{0, 0, 8, 2}}), 2},
        {"a raster cut inside a row draws the row", Bytes({GS, 'v', '0', 0, 2, 0, 4, 0, 0xFF, 0xFF, 0xFF}),
         Rects({{0, 0, 16, 1}, {0, 1, 8, 1}}), 2},
        {"a column image cut inside a column", Bytes({ESC, '*', 33, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
         Rects({{0, 0, 1, 24}, {1, 0, 1, 8}}), 24},
        {"a header cut short draws nothing", Bytes({GS, 'v', '0', 0, 1}), {}, 0},
        {"a store cut inside its data", Bytes({GS, '(', 'L', 12, 0, 48, 112, 48, 1, 1, 49, 3, 0, 2, 0, 0xE0}), {}, 0},
        {"ESC alone at the end", Bytes({ESC}), {}, 0},
        // skipped commands
        {"unknown ESC, GS and FS skip two bytes", Bytes({ESC, 0x01, GS, 0x02, FS, 0x03}) + raster8,
         Rects({{0, 0, 8, 1}}), 1},
        {"ESC * with an unknown mode skips two bytes", Bytes({ESC, '*', 5}) + raster8, Rects({{0, 0, 8, 1}}), 1},
        {"a known command's parameter is not a line feed", Bytes({ESC, '!', LF, GS, '!', LF}) + raster8,
         Rects({{0, 0, 8, 1}}), 1},
        {"GS ( k skipped by its length", Bytes({GS, '(', 'k', 3, 0, LF, LF, LF}) + raster8, Rects({{0, 0, 8, 1}}), 1},
        {"a barcode to its NUL", Bytes({GS, 'k', 4, LF, LF, 0}) + raster8, Rects({{0, 0, 8, 1}}), 1},
        {"a cut that feeds 10 dots, then its dotted row", Bytes({GS, 'V', 66, LF}) + raster8,
         Rects({{0, 10, 2, 1}, {8, 10, 2, 1}, {16, 10, 2, 1}, {24, 10, 2, 1}, {32, 10, 2, 1}, {40, 10, 2, 1},
                {0, 11, 8, 1}}),
         12},
        {"DLE EOT status request", Bytes({0x10, 0x04, LF}) + raster8, Rects({{0, 0, 8, 1}}), 1},
    };
}

TEST(EscPosPage, CommandsGiveTheirDots) {
    for (const StreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.what);
        const EscPosPage page = Print(c.stream, c.width);
        EXPECT_EQ(page.width, c.width);
        EXPECT_EQ(DotsOf(page), c.dots);
        EXPECT_EQ(page.height, c.height);
    }
}

// ---------------------------------------------------------------- text

Dots TextDots(const std::string& text, int width = 48) { return DotsOf(Print(text, width)); }

TEST(EscPosText, EachPrintableCharacterDrawsInsideItsCell) {
    std::set<Dots> seen;
    for (int c = 0x21; c <= 0x7E; ++c) {
        SCOPED_TRACE(c);
        const Dots dots = TextDots(std::string(1, char(c)));
        EXPECT_FALSE(dots.empty());
        for (auto [x, y] : dots) {
            EXPECT_TRUE(x >= 1 && x <= 10 && y >= 0 && y < 24) << x << "," << y;
        }
        seen.insert(dots);
    }
    EXPECT_EQ(seen.size(), std::size_t(0x7E - 0x21 + 1)) << "two characters share a glyph";
}

TEST(EscPosText, CellsAdvanceWrapAndFeed) {
    const Dots a = TextDots("A");
    EXPECT_EQ(TextDots(" A"), Shifted(a, 12, 0));
    EXPECT_TRUE(TextDots("\x7F ").empty()) << "DEL is no character";
    EXPECT_EQ(TextDots("A\r\nA"), [&] {
        Dots both = a;
        for (auto dot : Shifted(a, 0, 30)) both.insert(dot);
        return both;
    }());
    // Two cells fit 24 dots; the third goes on the next line.
    Dots wrapped = a;
    for (auto dot : Shifted(a, 12, 0)) wrapped.insert(dot);
    for (auto dot : Shifted(a, 0, 30)) wrapped.insert(dot);
    EXPECT_EQ(TextDots("AAA", 24), wrapped);
    EXPECT_EQ(Print("AAA", 24).height, 54);
    // A cell wider than the paper still prints, one a line.
    EXPECT_EQ(Print("AB", 8).height, 54);
}

TEST(EscPosText, CentredTextIsCentredByItsCells) {
    EXPECT_EQ(TextDots(Bytes({ESC, 'a', 1}) + "AB\n"), Shifted(TextDots("AB"), 12, 0));
}

// ------------------------------------------------------ page and drawing

TEST(EscPosPage, KeepsOnlyTheRowsAskedForButCountsTheWholePage) {
    const std::string tall = Bytes({GS, 'v', '0', 0, 1, 0, 10, 0}) + std::string(10, '\xFF');
    const EscPosPage page = Print(tall, 48, 4);
    EXPECT_EQ(page.height, 10);
    EXPECT_EQ(DotsOf(page), Rects({{0, 0, 8, 4}}));
    EXPECT_TRUE(DotsOf(Print(Bytes({LF}) + tall, 48, 30)).empty());
}

TEST(EscPosPage, SkipDropsBytesBeforeTheStream) {
    const std::string stream = Bytes({LF, LF, GS, 'v', '0', 0, 1, 0, 1, 0, 0xFF});
    EXPECT_EQ(DotsOf(Print(stream, 48, 100, 2)), Rects({{0, 0, 8, 1}}));
}

TEST(EscPosPage, PixelBufferIsTheWholePageAtTheScale) {
    Geometry g = PageGeometry(16);
    g.scale = 3;
    const EscPosPage page = PrintEscPos(Bytes({ESC, 'J', 4, GS, 'v', '0', 0, 1, 0, 1, 0, 0x80}), g, 100);
    const std::string buffer = EscPosPixelBuffer(page, g);
    const auto header = ReadPixelBufferHeader(buffer);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 48);
    EXPECT_EQ(header->height, 15);
    auto pixel = [&](int x, int y) { return LoadLE32(buffer.data() + PixelBufferHeaderSize + 4 * (y * 48 + x)); };
    EXPECT_EQ(pixel(0, 12), ColourToPixel(DotColour));
    EXPECT_EQ(pixel(2, 14), ColourToPixel(DotColour));
    EXPECT_EQ(pixel(3, 12), ColourToPixel(BackgroundColour));
    EXPECT_EQ(pixel(0, 11), ColourToPixel(BackgroundColour));
    // An empty page is still one dot row tall.
    EXPECT_EQ(ReadPixelBufferHeader(EscPosPixelBuffer(PrintEscPos("", g, 100), g))->height, 3);
}

}  // namespace

namespace {

// The window shows a 576-dot page at SCALE=2 on 600 pixels: the page's
// mask is wider and taller than the raster and must be cut, not painted
// past the buffer's rows.
TEST(EscPosPage, AMaskLargerThanTheBufferIsCutAtItsEdges) {
    DotMask mask(576, 300);
    for (long y = 0; y < mask.Down(); ++y) std::fill_n(mask.Row(y), mask.Stride(), std::uint8_t(0xFF));
    for (long y = 0; y < mask.Down(); ++y)
        for (long x = 576; x < long(mask.Stride()) * 8; ++x) mask.Row(y)[x / 8] &= std::uint8_t(~(1u << (x % 8)));
    const std::string buffer = PaintDots(mask, DotCell{2, 2, 2, 2}, 600, 480);
    const std::size_t size = BlankPixelBuffer(600, 480, BackgroundColour).size();
    ASSERT_EQ(buffer.size(), size);
    for (std::size_t at = PixelBufferHeaderSize; at < size; at += 4)
        ASSERT_EQ(LoadLE32(buffer.data() + at), ColourToPixel(DotColour)) << "pixel " << (at - 8) / 4;
}

}  // namespace
