// Receipts as the printer prints them: text sizes and styles, code pages,
// the feed rule, stored images, barcodes, cuts, page mode and the roll fed
// in pieces. Each expectation is built from the font's glyph of a named
// Unicode character, moved, scaled or turned here by hand, so a wrong code
// page, size or placement in the printer shows as a different set of dots.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/escpos.h"
#include "display/escpos_font.h"

namespace {

using Dots = std::set<std::pair<long, long>>;
using escpos::Font;

constexpr int ESC = 0x1B, GS = 0x1D, FS = 0x1C, LF = 0x0A, HT = 0x09;

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += char(v);
    return bytes;
}

Geometry Paper(int width) {
    Geometry g;
    g.layout = Layout::EscPos;
    g.exact = false;
    g.width = width;
    g.bits = BitOrder::MsbFirst;
    g.scale = 1;
    return g;
}

Dots DotsOf(const DotMask& mask) {
    Dots dots;
    for (long y = 0; y < mask.Down(); ++y)
        for (long x = 0; x < mask.Across(); ++x)
            if (mask.At(x, y)) dots.insert({x, y});
    return dots;
}

EscPosPage Print(const std::string& stream, int width = 200) { return PrintEscPos(stream, Paper(width), 4000); }

Dots Rect(long x, long y, long w, long h) {
    Dots dots;
    for (long j = y; j < y + h; ++j)
        for (long i = x; i < x + w; ++i) dots.insert({i, j});
    return dots;
}

Dots operator|(Dots a, const Dots& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// The glyph of a code point at (x, y), each dot w x h.
Dots Glyph(std::uint32_t codePoint, long x = 0, long y = 0, int w = 1, int h = 1, Font font = Font::A) {
    const escpos::Glyph glyph = escpos::GlyphOfCodePoint(font, codePoint);
    EXPECT_NE(glyph.rows, nullptr) << codePoint;
    Dots dots;
    if (!glyph.rows) return dots;
    for (int r = 0; r < glyph.height; ++r)
        for (int c = 0; c < glyph.width; ++c)
            if (glyph.rows[r] >> c & 1) dots = dots | Rect(x + c * w, y + r * h, w, h);
    return dots;
}

Dots Map(const Dots& dots, auto f) {
    Dots out;
    for (auto dot : dots) out.insert(f(dot));
    return out;
}

struct TextCase {
    const char* what;
    std::string stream;
    Dots dots;
    long height;
};

std::vector<TextCase> TextCases() {
    const Dots a = Glyph('A');
    const Dots emphasised = a | Map(a, [](auto d) { return std::pair{d.first + 1, d.second}; });
    Dots reversed = Rect(0, 0, 12, 24);
    for (auto dot : a) reversed.erase(dot);
    return {
        // sizes: ESC ! and GS ! both, each size on its own
        {"ESC ! 0x30: double width and height", Bytes({ESC, '!', 0x30, 'A'}), Glyph('A', 0, 0, 2, 2), 48},
        {"GS ! 0x11: 2 x 2", Bytes({GS, '!', 0x11, 'A'}), Glyph('A', 0, 0, 2, 2), 48},
        {"GS ! 0x70: eight times as wide", Bytes({GS, '!', 0x70, 'A'}), Glyph('A', 0, 0, 8, 1), 24},
        {"GS ! 0x07: eight times as tall", Bytes({GS, '!', 0x07, 'A'}), Glyph('A', 0, 0, 1, 8), 192},
        {"ESC ! 0x01: font B", Bytes({ESC, '!', 0x01, 'A'}), Glyph('A', 0, 0, 1, 1, Font::B), 17},
        {"ESC M 1: font B, ESC M 0 back", Bytes({ESC, 'M', 1, 'A', ESC, 'M', 0}), Glyph('A', 0, 0, 1, 1, Font::B), 17},
        // styles
        {"ESC E 1: each dot struck twice, one dot apart", Bytes({ESC, 'E', 1, 'A'}), emphasised, 24},
        {"ESC G 1 as ESC E", Bytes({ESC, 'G', 1, 'A'}), emphasised, 24},
        {"ESC ! 0x08: emphasis", Bytes({ESC, '!', 0x08, 'A'}), emphasised, 24},
        {"ESC - 1: a 1-dot underline under the cell", Bytes({ESC, '-', 1, 'A'}), a | Rect(0, 23, 12, 1), 24},
        {"ESC - 2: 2 dots", Bytes({ESC, '-', 2, 'A'}), a | Rect(0, 22, 12, 2), 24},
        {"ESC ! 0x80: underline", Bytes({ESC, '!', 0x80, 'A'}), a | Rect(0, 23, 12, 1), 24},
        {"the underline stays 1 dot at 2 x 2", Bytes({ESC, '-', 1, GS, '!', 0x11, 'A'}),
         Glyph('A', 0, 0, 2, 2) | Rect(0, 47, 24, 1), 48},
        {"GS B 1: the cell reversed", Bytes({GS, 'B', 1, 'A'}), reversed, 24},
        {"ESC { 1: the line turned, its first character on the right",
         Bytes({ESC, '{', 1, 'A', 'B', LF}),
         Map(a | Glyph('B', 12), [](auto d) { return std::pair{199 - d.first, 23 - d.second}; }), 30},
        {"ESC V 1: turned 90 degrees clockwise, 24 x 12", Bytes({ESC, 'V', 1, 'A'}),
         Map(a, [](auto d) { return std::pair{23 - d.second, d.first}; }), 12},
        // spacing and tabs
        {"ESC SP 4: 4 dots after each cell", Bytes({ESC, ' ', 4, 'A', 'A'}), a | Glyph('A', 16), 24},
        {"ESC SP with double width: the spacing doubles", Bytes({ESC, ' ', 2, GS, '!', 0x10, 'A', 'A'}),
         Glyph('A', 0, 0, 2, 1) | Glyph('A', 28, 0, 2, 1), 24},
        {"HT: every 8 cells by default", Bytes({HT, 'A'}), Glyph('A', 96), 24},
        {"ESC D: tab stops in cells", Bytes({ESC, 'D', 2, 5, 0, HT, 'A', HT, 'A'}), Glyph('A', 24) | Glyph('A', 60),
         24},
        {"HT past the last stop does nothing", Bytes({ESC, 'D', 2, 0, HT, HT, 'A'}), Glyph('A', 24), 24},
        // one line, several sizes: they stand on the same bottom
        {"a small and a double character share their bottom row", Bytes({'A', GS, '!', 0x11, 'A', LF}),
         Glyph('A', 0, 24) | Glyph('A', 12, 0, 2, 2), 48},
        {"font B beside font A stands on the same bottom", Bytes({'A', ESC, 'M', 1, 'A', LF}),
         a | Glyph('A', 12, 7, 1, 1, Font::B), 30},
        {"ESC ! resets what it does not set", Bytes({ESC, 'E', 1, ESC, '-', 1, ESC, '!', 0, 'A'}), a, 24},
        {"ESC @ resets sizes and styles", Bytes({GS, '!', 0x11, ESC, 'E', 1, ESC, '@', 'A'}), a, 24},
        // code pages and international sets
        {"PC437 0x82 is e acute", Bytes({0x82}), Glyph(0xE9), 24},
        {"PC437 0x8A is e grave, 0x96 u circumflex", Bytes({0x8A, 0x96}), Glyph(0xE8) | Glyph(0xFB, 12), 24},
        {"ESC t 2 PC850 0x9B is o slash", Bytes({ESC, 't', 2, 0x9B}), Glyph(0xF8), 24},
        {"ESC t 3 PC860 0x84 is a tilde", Bytes({ESC, 't', 3, 0x84}), Glyph(0xE3), 24},
        {"ESC t 4 PC863 0x84 is A circumflex", Bytes({ESC, 't', 4, 0x84}), Glyph(0xC2), 24},
        {"ESC t 5 PC865 0x9D is O slash", Bytes({ESC, 't', 5, 0x9D}), Glyph(0xD8), 24},
        {"ESC t 15 0xA4 is the euro", Bytes({ESC, 't', 15, 0xA4}), Glyph(0x20AC), 24},
        {"ESC t 16 WPC1252 0x80 is the euro, 0xE9 e acute", Bytes({ESC, 't', 16, 0x80, 0xE9}),
         Glyph(0x20AC) | Glyph(0xE9, 12), 24},
        {"ESC t 17 PC866 0x80 is Cyrillic A", Bytes({ESC, 't', 17, 0x80}), Glyph(0x410), 24},
        {"ESC t 19 PC858 0xD5 is the euro", Bytes({ESC, 't', 19, 0xD5}), Glyph(0x20AC), 24},
        {"an unknown ESC t keeps the table", Bytes({ESC, 't', 16, ESC, 't', 99, 0x80}), Glyph(0x20AC), 24},
        {"ESC R 2 Germany: @ is the section sign", Bytes({ESC, 'R', 2, '@'}), Glyph(0xA7), 24},
        {"ESC R 3 United Kingdom: # is the pound", Bytes({ESC, 'R', 3, '#'}), Glyph(0xA3), 24},
        {"font B has the code page's glyphs too", Bytes({ESC, 'M', 1, ESC, 't', 19, 0xD5}),
         Glyph(0x20AC, 0, 0, 1, 1, Font::B), 17},
    };
}

TEST(EscPosReceiptText, SizesStylesAndCodePagesGiveTheirGlyphs) {
    for (const TextCase& c : TextCases()) {
        SCOPED_TRACE(c.what);
        const EscPosPage page = Print(c.stream);
        EXPECT_EQ(DotsOf(page.dots), c.dots);
        EXPECT_EQ(page.height, c.height);
    }
}

// Every code page: every byte from 0x80 that is a printable character has
// ink in both fonts, and the tables differ where their characters differ.
TEST(EscPosReceiptText, EveryPrintableCharacterOfEveryTableHasAGlyph) {
    const int tables[] = {0, 2, 3, 4, 5, 13, 14, 15, 16, 17, 18, 19, 40};
    for (int table : tables) {
        ASSERT_TRUE(escpos::KnownCodePage(table)) << table;
        for (int byte = 0x80; byte <= 0xFF; ++byte)
            for (Font font : {Font::A, Font::B}) {
                const escpos::Glyph glyph = escpos::GlyphOf(font, table, 0, std::uint8_t(byte));
                bool ink = false;
                for (int r = 0; r < glyph.height; ++r) ink = ink || glyph.rows[r] != 0;
                // Blank by nature: the no-break space, and what a table leaves
                // undefined or as a control character (a space).
                const std::uint32_t point = escpos::CodePointOf(table, std::uint8_t(byte));
                EXPECT_TRUE(ink || point == 0xA0 || point == 0x20) << "table " << table << " byte " << byte;
                EXPECT_EQ(glyph.rows, escpos::GlyphOfCodePoint(font, point).rows);
            }
    }
    EXPECT_FALSE(escpos::KnownCodePage(99));
    // The tables hold what their names say, at a few telling places.
    EXPECT_EQ(escpos::CodePointOf(0, 0xB0), 0x2591u);   // PC437: a shade block
    EXPECT_EQ(escpos::CodePointOf(19, 0xD5), 0x20ACu);  // PC858: the euro where PC850 has a dotless i
    EXPECT_EQ(escpos::CodePointOf(2, 0xD5), 0x131u);
    EXPECT_EQ(escpos::CodePointOf(17, 0xE0), 0x440u);   // PC866: Cyrillic er
    EXPECT_EQ(escpos::CodePointOf(16, 0x81), 0x20u);    // WPC1252 leaves 0x81 undefined
}

// ---------------------------------------------------------------- feeds

TEST(EscPosReceiptFeeds, ALineFeedsAtLeastWhatItPrinted) {
    const std::string band = Bytes({ESC, '*', 33, 1, 0, 0xFF, 0xFF, 0xFF});
    struct Case {
        const char* what;
        std::string stream;
        Dots dots;
        long height;
    } cases[] = {
        {"ESC 3 16 with 24-dot bands: the bands touch", Bytes({ESC, '3', 16}) + band + Bytes({LF}) + band + Bytes({LF}),
         Rect(0, 0, 1, 48), 48},
        {"a double-height line feeds 48 at spacing 30", Bytes({GS, '!', 1, 'A', LF, GS, '!', 0, ESC, 'J', 0}),
         Glyph('A', 0, 0, 1, 2), 48},
        {"ESC J 0 after a line feeds its height", band + Bytes({ESC, 'J', 0}) + band + Bytes({LF}),
         Rect(0, 0, 1, 48), 54},
        {"a wider feed than the line stays", band + Bytes({ESC, 'J', 40}), Rect(0, 0, 1, 24), 40},
        {"ESC d 0 prints the line and feeds its height", band + Bytes({ESC, 'd', 0}) + band,
         Rect(0, 0, 1, 48), 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EscPosPage page = Print(c.stream, 48);
        EXPECT_EQ(DotsOf(page.dots), c.dots);
        EXPECT_EQ(page.height, c.height);
    }
}

// ------------------------------------------------------ stored images

TEST(EscPosReceiptImages, StoredImagesPrintWhenAskedAndOutliveEscAt) {
    // One 8 x 8 column image: the first column all dots, the last one its top dot.
    const std::string columns = Bytes({0xFF, 0, 0, 0, 0, 0, 0, 0x80});
    const Dots image = Rect(0, 0, 1, 8) | Rect(7, 0, 1, 1);
    const Dots doubled = Rect(0, 0, 2, 16) | Rect(14, 0, 2, 2);
    // A 3 x 2 raster: 111 / 010.
    const std::string raster = Bytes({0xE0, 0x40});
    const Dots rasterDots = Rect(0, 0, 3, 1) | Rect(1, 1, 1, 1);
    auto keyed = [&](int function) {
        return Bytes({GS, '(', 'L', 13, 0, 48, function, 48, 'G', '1', 1, 3, 0, 2, 0, 49}) + raster;
    };
    struct Case {
        const char* what;
        std::string stream;
        Dots dots;
        long height;
    } cases[] = {
        {"FS q stores, FS p prints", Bytes({FS, 'q', 1, 1, 0, 1, 0}) + columns + Bytes({FS, 'p', 1, 0}), image, 8},
        {"FS p 3: double width and height", Bytes({FS, 'q', 1, 1, 0, 1, 0}) + columns + Bytes({FS, 'p', 1, 3}),
         doubled, 16},
        {"FS p of an image not stored prints nothing", Bytes({FS, 'p', 2, 0}), {}, 0},
        {"FS q declaring 65535 x 65535 bytes, cut short, keeps only its data",
         Bytes({FS, 'q', 1, 0xFF, 0xFF, 0xFF, 0xFF}) + columns, {}, 0},
        {"stored images outlive ESC @", Bytes({FS, 'q', 1, 1, 0, 1, 0}) + columns + Bytes({ESC, '@', FS, 'p', 1, 0}),
         image, 8},
        {"GS * stores, GS / prints", Bytes({GS, '*', 1, 1}) + columns + Bytes({GS, '/', 0}), image, 8},
        {"GS / 48 as GS / 0", Bytes({GS, '*', 1, 1}) + columns + Bytes({GS, '/', 48, GS, '/', 48}),
         image | Map(image, [](auto d) { return std::pair{d.first, d.second + 8}; }), 16},
        {"GS ( L 67 stores under a key, 69 prints it", keyed(67) + Bytes({GS, '(', 'L', 6, 0, 48, 69, 'G', '1', 1, 1}),
         rasterDots, 2},
        {"GS ( L 83 / 85: the downloaded store, twice as wide",
         keyed(83) + Bytes({GS, '(', 'L', 6, 0, 48, 85, 'G', '1', 2, 1}),
         Rect(0, 0, 6, 1) | Rect(2, 1, 2, 1), 2},
        {"a stored image wider than the paper, twice as wide, is cut at its edge",
         Bytes({GS, '(', 'L', 21, 0, 48, 83, 48, 'W', '1', 1, 80, 0, 1, 0, 49}) + std::string(10, '\xFF') +
             Bytes({GS, '(', 'L', 6, 0, 48, 85, 'W', '1', 2, 1}),
         Rect(0, 0, 48, 1), 1},
        {"the two stores are apart", keyed(83) + Bytes({GS, '(', 'L', 6, 0, 48, 69, 'G', '1', 1, 1}), {}, 0},
        {"GS ( L 66 deletes a key", keyed(67) + Bytes({GS, '(', 'L', 4, 0, 48, 66, 'G', '1'}) +
                                        Bytes({GS, '(', 'L', 6, 0, 48, 69, 'G', '1', 1, 1}),
         {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EscPosPage page = Print(c.stream, 48);
        EXPECT_EQ(DotsOf(page.dots), c.dots);
        EXPECT_EQ(page.height, c.height);
    }
}

// ------------------------------------------------- barcodes and 2D codes

// The symbols' contents are read back by a scanner in the tools' tests;
// here, where and how large the printer draws them.
TEST(EscPosReceiptCodes, BarcodesAndQrCodesTakeTheirRoom) {
    const std::string ean = Bytes({GS, 'k', 2}) + "400638133393" + Bytes({0});
    struct Case {
        const char* what;
        std::string stream;
        long across, height;
    } cases[] = {
        // EAN-13 is 95 modules; HRI in font A is 24 dots.
        {"EAN-13 at the default 3 dots a module and 162 tall", ean, 95 * 3, 162},
        {"GS w 2, GS h 50, HRI below", Bytes({GS, 'w', 2, GS, 'h', 50, GS, 'H', 2}) + ean, 95 * 2, 50 + 24},
        {"HRI above and below in font B", Bytes({GS, 'w', 2, GS, 'h', 50, GS, 'H', 3, GS, 'f', 1}) + ean, 95 * 2,
         50 + 2 * 17},
        {"the counted form, GS k 67", Bytes({GS, 'w', 2, GS, 'k', 67, 12}) + "400638133393", 95 * 2, 162},
        {"a barcode wider than the paper is not printed", Bytes({GS, 'w', 6}) + ean, 0, 0},
        {"data a system cannot take prints nothing", Bytes({GS, 'k', 2}) + "ABC" + Bytes({0}), 0, 0},
        {"QR code: 21 modules of GS ( k 67's size",
         Bytes({GS, '(', 'k', 3, 0, 49, 67, 4, GS, '(', 'k', 8, 0, 49, 80, 48}) + "HELLO" +
             Bytes({GS, '(', 'k', 3, 0, 49, 81, 48}),
         21 * 4, 21 * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EscPosPage page = Print(c.stream, 300);
        EXPECT_EQ(page.height, c.height);
        long right = -1;
        for (auto [x, y] : DotsOf(page.dots)) right = std::max(right, x);
        EXPECT_EQ(right + 1, c.across);
    }
}

// ----------------------------------------------------------------- cuts

TEST(EscPosReceiptCuts, ACutEndsTheReceiptWithADashedRow) {
    EscPosPrinter printer(32);
    printer.Feed(Bytes({ESC, 'J', 5, GS, 'V', 0, ESC, 'J', 3, ESC, 'i', 'A', GS, 'V', 65, 10}));
    const std::vector<EscPosReceipt>& cut = printer.CutReceipts();
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[0].top, 0);
    EXPECT_EQ(cut[0].bottom, 5);
    EXPECT_EQ(cut[0].from, 0u);
    EXPECT_EQ(cut[0].to, 6u);
    EXPECT_EQ(cut[1].top, 6) << "the next receipt starts under the cut's row";
    EXPECT_EQ(cut[1].bottom, 9);
    // The last one printed its line, then fed 10 before cutting.
    EXPECT_EQ(cut[2].top, 10);
    EXPECT_EQ(cut[2].bottom, 10 + 24 + 10);
    EXPECT_EQ(DotsOf(printer.Rows(10, 24)), Glyph('A'));
    EXPECT_EQ(cut[2].to, printer.Stream().size());
    EXPECT_EQ(DotsOf(printer.Rows(5, 1)), Rect(0, 0, 10, 1) | Rect(16, 0, 10, 1)) << "full cut: dashes";
    EXPECT_EQ(DotsOf(printer.Rows(9, 1)), Rect(0, 0, 2, 1) | Rect(8, 0, 2, 1) | Rect(16, 0, 2, 1) | Rect(24, 0, 2, 1))
        << "partial cut (ESC i): dots";
    EXPECT_EQ(DotsOf(printer.Rows(44, 1)), Rect(0, 0, 10, 1) | Rect(16, 0, 10, 1)) << "GS V 65 is a full cut";
    EXPECT_EQ(printer.OpenReceipt().top, 45);
    EXPECT_EQ(printer.OpenReceipt().from, printer.Stream().size());
}

// ------------------------------------------------------------ page mode

TEST(EscPosReceiptPageMode, ThePagePrintsOnFfInItsDirection) {
    const Dots a = Glyph('A');
    // An area of 40 x 30 at (8, 2).
    const std::string area = Bytes({ESC, 'L', ESC, 'W', 8, 0, 2, 0, 40, 0, 30, 0});
    struct Case {
        const char* what;
        std::string stream;
        Dots dots;
        long height;
    } cases[] = {
        {"FF prints the area and feeds past it", area + "A" + Bytes({0x0C}),
         Map(a, [](auto d) { return std::pair{d.first + 8, d.second + 2}; }), 32},
        {"GS $ sets the line's top", area + Bytes({GS, '$', 4, 0}) + "A" + Bytes({0x0C}),
         Map(a, [](auto d) { return std::pair{d.first + 8, d.second + 6}; }), 32},
        {"ESC $ sets the position across", area + Bytes({ESC, '$', 10, 0}) + "A" + Bytes({0x0C}),
         Map(a, [](auto d) { return std::pair{d.first + 18, d.second + 2}; }), 32},
        {"ESC T 2: turned 180 degrees in the area", area + Bytes({ESC, 'T', 2}) + "A" + Bytes({0x0C}),
         Map(a, [](auto d) { return std::pair{8 + 39 - d.first, 2 + 29 - d.second}; }), 32},
        {"ESC T 1: lines run up from the bottom left", area + Bytes({ESC, 'T', 1}) + "A" + Bytes({0x0C}),
         Map(a, [](auto d) { return std::pair{8 + d.second, 2 + 29 - d.first}; }), 32},
        {"ESC T 3: lines run down from the top right", area + Bytes({ESC, 'T', 3}) + "A" + Bytes({0x0C}),
         Map(a, [](auto d) { return std::pair{8 + 39 - d.second, 2 + d.first}; }), 32},
        {"CAN clears the page", area + "A" + Bytes({0x18, 0x0C}), {}, 32},
        {"ESC S leaves the page unprinted", area + "A" + Bytes({ESC, 'S'}), {}, 0},
        {"ESC FF prints and keeps the page", area + "A" + Bytes({ESC, 0x0C, 0x0C}),
         Map(a, [](auto d) { return std::pair{d.first + 8, d.second + 2}; }) |
             Map(a, [](auto d) { return std::pair{d.first + 8, d.second + 34}; }),
         64},
        {"standard mode goes on below the page", area + Bytes({0x0C}) + "A", Map(a, [](auto d) {
             return std::pair{d.first, d.second + 32};
         }),
         56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EscPosPage page = Print(c.stream, 64);
        EXPECT_EQ(DotsOf(page.dots), c.dots);
        EXPECT_EQ(page.height, c.height);
    }
}

// ------------------------------------------------------------- the roll

// A stream fed in two pieces, cut anywhere (inside a command, an image's
// data, a barcode), prints the same roll as fed at once; ESC @ keeps the
// paper.
TEST(EscPosReceiptRoll, AStreamCutAnywherePrintsTheSameRoll) {
    const std::string stream = Bytes({ESC, '@', ESC, 'a', 1, GS, '!', 0x11}) + "Hi" +
                               Bytes({GS, '!', 0, LF, GS, 'v', '0', 0, 2, 0, 3, 0, 0xF0, 0x0F, 0xAA, 0x55, 0xFF, 0x81}) +
                               Bytes({ESC, '*', 33, 2, 0, 0xFF, 0, 0xFF, 0x18, 0x18, 0x18, LF}) +
                               Bytes({GS, 'h', 20, GS, 'H', 2, GS, 'k', 4}) + "AB-1" + Bytes({0}) +
                               Bytes({GS, 'V', 0, ESC, '@', 0x10, 0x05, 'v', 0x82, LF});
    EscPosPrinter once(120);
    once.Feed(stream);
    const Dots whole = DotsOf(once.Rows(0, once.Height()));
    ASSERT_FALSE(whole.empty());
    for (std::size_t split = 1; split < stream.size(); ++split) {
        SCOPED_TRACE(split);
        EscPosPrinter pieces(120);
        pieces.Feed(stream.substr(0, split));
        pieces.Feed(stream.substr(split));
        ASSERT_EQ(pieces.Height(), once.Height());
        ASSERT_EQ(DotsOf(pieces.Rows(0, pieces.Height())), whole);
        ASSERT_EQ(pieces.CutReceipts().size(), 1u);
    }
}

TEST(EscPosReceiptRoll, ACommandWaitsForItsBytesUntilTheStreamEnds) {
    EscPosPrinter printer(48);
    printer.Feed(Bytes({GS, 'v', '0', 0, 1, 0, 2, 0, 0xFF}));
    EXPECT_EQ(printer.Height(), 0) << "the raster's second row has not come";
    printer.EndOfStream();
    EXPECT_EQ(printer.Height(), 1) << "at the end it draws the row it has";
    // The unprinted line shows where it will print, and stays open.
    EscPosPrinter line(48);
    line.Feed("A");
    EXPECT_EQ(DotsOf(line.Rows(0, 24)), Glyph('A'));
    line.Feed("B\n");
    EXPECT_EQ(DotsOf(line.Rows(0, 24)), Glyph('A') | Glyph('B', 12));
}

}  // namespace
