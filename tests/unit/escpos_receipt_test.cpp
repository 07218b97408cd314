// Receipts as the printer prints them: text sizes and styles, code pages,
// the feed rule, stored images, barcodes, cuts, page mode and the roll fed
// in pieces. Each expectation is built from the font's glyph of a named
// Unicode character, moved, scaled or turned here by hand, so a wrong code
// page, size or placement in the printer shows as a different set of dots.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/painter.h"
#include "display/pixel_buffer.h"
#include "printer/font.h"
#include "printer/roll_picture.h"

namespace {

using Dots = std::set<std::pair<long, long>>;
using printing::Font;

constexpr int ESC = 0x1B, GS = 0x1D, FS = 0x1C, LF = 0x0A, HT = 0x09;

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += char(v);
    return bytes;
}

Geometry Paper(int width) {
    return ReceiptPageGeometry(width);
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
    const printing::Glyph glyph = printing::GlyphOfCodePoint(font, codePoint);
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
        ASSERT_TRUE(printing::KnownCodePage(table)) << table;
        for (int byte = 0x80; byte <= 0xFF; ++byte)
            for (Font font : {Font::A, Font::B}) {
                const printing::Glyph glyph = printing::GlyphOf(font, table, 0, std::uint8_t(byte));
                bool ink = false;
                for (int r = 0; r < glyph.height; ++r) ink = ink || glyph.rows[r] != 0;
                // Blank by nature: the no-break space, and what a table leaves
                // undefined or as a control character (a space).
                const std::uint32_t point = printing::CodePointOf(table, std::uint8_t(byte));
                EXPECT_TRUE(ink || point == 0xA0 || point == 0x20) << "table " << table << " byte " << byte;
                EXPECT_EQ(glyph.rows, printing::GlyphOfCodePoint(font, point).rows);
            }
    }
    EXPECT_FALSE(printing::KnownCodePage(99));
    // The tables hold what their names say, at a few telling places.
    EXPECT_EQ(printing::CodePointOf(0, 0xB0), 0x2591u);   // PC437: a shade block
    EXPECT_EQ(printing::CodePointOf(19, 0xD5), 0x20ACu);  // PC858: the euro where PC850 has a dotless i
    EXPECT_EQ(printing::CodePointOf(2, 0xD5), 0x131u);
    EXPECT_EQ(printing::CodePointOf(17, 0xE0), 0x440u);   // PC866: Cyrillic er
    EXPECT_EQ(printing::CodePointOf(16, 0x81), 0x20u);    // WPC1252 leaves 0x81 undefined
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
        // (65535 x 65535 is more than the printer holds: refused, EscPosReceiptBounds.)
        {"FS q declaring 1 x 8192 bytes, cut short, keeps only its data",
         Bytes({FS, 'q', 1, 1, 0, 0x00, 0x20}) + columns, {}, 0},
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
        // EAN-8 is 67 modules, with its check digit given or added.
        {"EAN-8, GS k 3 with its check digit", Bytes({GS, 'k', 3}) + "96385074" + Bytes({0}), 67 * 3, 162},
        {"EAN-8, GS k 68 with its check digit", Bytes({GS, 'k', 68, 8}) + "96385074", 67 * 3, 162},
        {"EAN-8, GS k 68 without it", Bytes({GS, 'k', 68, 7}) + "9638507", 67 * 3, 162},
        {"EAN-8 with a wrong check digit is not printed", Bytes({GS, 'k', 68, 8}) + "96385075", 0, 0},
        {"EAN-13 with a wrong check digit is not printed", Bytes({GS, 'k', 2}) + "4006381333937" + Bytes({0}), 0, 0},
        {"EAN-8 of 5 digits is not printed", Bytes({GS, 'k', 3}) + "12345" + Bytes({0}), 0, 0},
        {"EAN-13 of 7 digits is not printed", Bytes({GS, 'k', 67, 7}) + "9638507", 0, 0},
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
    EXPECT_EQ(cut[0].bottom, 6) << "the cut's row is the receipt's last";
    EXPECT_EQ(cut[0].from, 0u);
    EXPECT_EQ(cut[0].to, 6u);
    EXPECT_EQ(cut[1].top, 6) << "the next receipt starts under the cut's row";
    EXPECT_EQ(cut[1].bottom, 10);
    // The last one printed its line, then fed 10 before cutting.
    EXPECT_EQ(cut[2].top, 10);
    EXPECT_EQ(cut[2].bottom, 10 + 24 + 10 + 1);
    EXPECT_EQ(DotsOf(printer.Rows(10, 24)), Glyph('A'));
    EXPECT_EQ(cut[2].to, printer.Stream().size());
    EXPECT_EQ(DotsOf(printer.Rows(5, 1)), Rect(0, 0, 10, 1) | Rect(16, 0, 10, 1)) << "full cut: dashes";
    EXPECT_EQ(DotsOf(printer.Rows(9, 1)), Rect(0, 0, 2, 1) | Rect(8, 0, 2, 1) | Rect(16, 0, 2, 1) | Rect(24, 0, 2, 1))
        << "partial cut (ESC i): dots";
    EXPECT_EQ(DotsOf(printer.Rows(44, 1)), Rect(0, 0, 10, 1) | Rect(16, 0, 10, 1)) << "GS V 65 is a full cut";
    EXPECT_EQ(printer.OpenReceipt().top, 45);
    EXPECT_EQ(printer.OpenReceipt().from, printer.Stream().size());
    EXPECT_EQ(printer.Height(), cut[2].bottom) << "the receipts one after another are the roll";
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

// ESC $ and ESC \ place across, GS $ and GS \ down, both along the axes of
// the direction ESC T chose and from its origin. Texts placed one after
// another, in other directions and in other areas all print with the page.
TEST(EscPosReceiptPageMode, PositionsAreTakenAlongTheDirectionsAxes) {
    // An area of 40 x 36 at (8, 2); (u, v) of direction d lies at:
    const auto onPaper = [](int d, long u, long v) {
        switch (d) {
        case 1: return std::pair{8 + v, 2 + 35 - u};
        case 2: return std::pair{8 + 39 - u, 2 + 35 - v};
        case 3: return std::pair{8 + 39 - v, 2 + u};
        default: return std::pair{8 + u, 2 + v};
        }
    };
    const auto glyph = [&](int d, std::uint32_t c, long u, long v) {
        return Map(Glyph(c), [&](auto dot) { return onPaper(d, dot.first + u, dot.second + v); });
    };
    const std::string area = Bytes({ESC, 'L', ESC, 'W', 8, 0, 2, 0, 40, 0, 36, 0}), ff = Bytes({0x0C});
    const auto direction = [](int d) { return Bytes({ESC, 'T', d}); };
    struct Position {
        const char* what;
        std::string bytes;
        long u, v;
    } positions[] = {
        {"ESC $ 4 then GS $ 6", Bytes({ESC, '$', 4, 0, GS, '$', 6, 0}), 4, 6},
        {"GS $ 6 then ESC $ 4", Bytes({GS, '$', 6, 0, ESC, '$', 4, 0}), 4, 6},
        {"ESC \\ 3 after ESC $ 2, GS \\ 5 after GS $ 2",
         Bytes({ESC, '$', 2, 0, ESC, '\\', 3, 0, GS, '$', 2, 0, GS, '\\', 5, 0}), 5, 7},
        {"ESC \\ -2 after ESC $ 6, GS \\ -1 after GS $ 8",
         Bytes({ESC, '$', 6, 0, ESC, '\\', 0xFE, 0xFF, GS, '$', 8, 0, GS, '\\', 0xFF, 0xFF}), 4, 7},
    };
    for (int d = 0; d < 4; ++d)
        for (const Position& p : positions) {
            SCOPED_TRACE("ESC T " + std::to_string(d) + ", " + p.what);
            const EscPosPage page = Print(area + direction(d) + p.bytes + "A" + ff, 64);
            EXPECT_EQ(DotsOf(page.dots), glyph(d, 'A', p.u, p.v));
            EXPECT_EQ(page.height, 38);
        }

    const auto at = [](int u, int v) { return Bytes({ESC, '$', u, 0, GS, '$', v, 0}); };
    struct Case {
        const char* what;
        std::string stream;
        Dots dots;
        long height;
    } cases[] = {
        {"texts one after another, each where it was placed",
         area + at(2, 1) + "A" + at(14, 10) + "B" + Bytes({GS, '\\', 2, 0}) + "C" + ff,
         glyph(0, 'A', 2, 1) | glyph(0, 'B', 14, 10) | glyph(0, 'C', 26, 12), 38},
        {"a text in each direction, ESC T between them",
         area + direction(0) + at(1, 2) + "A" + direction(1) + at(1, 2) + "B" + direction(2) + at(1, 2) + "C" +
             direction(3) + at(1, 2) + "D" + ff,
         glyph(0, 'A', 1, 2) | glyph(1, 'B', 1, 2) | glyph(2, 'C', 1, 2) | glyph(3, 'D', 1, 2), 38},
        {"a text in each of two areas: the page reaches the lower one",
         Bytes({ESC, 'L', ESC, 'W', 0, 0, 0, 0, 30, 0, 30, 0}) + at(2, 3) + "A" +
             Bytes({ESC, 'W', 32, 0, 4, 0, 30, 0, 40, 0, ESC, 'T', 3}) + at(1, 2) + "B" + ff,
         Map(Glyph('A'), [](auto d) { return std::pair{d.first + 2, d.second + 3}; }) |
             Map(Glyph('B'), [](auto d) { return std::pair{32 + 29 - (d.second + 2), 4 + d.first + 1}; }),
         44},
        {"CAN clears every direction's text", area + "A" + direction(1) + "B" + Bytes({0x18}) + ff, {}, 38},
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

// The window's picture of the roll, painted again only where a piece of
// the stream changed it, is the roll painted at once after every piece: a
// taller character joining a line already shown, an image, a cut, a page.
// Its bottom is cut where the window's 480 pixel rows end (SCALE=7: 69
// rows, 3 pixel rows too many); from a later top, it starts there.
TEST(EscPosReceiptRoll, ThePictureOfTheRollPaintedWhereItChangedIsTheRollPaintedAtOnce) {
    const auto receipt = [](int lines) {
        std::string stream = Bytes({ESC, '@'});
        for (int line = 0; line < lines; ++line) {
            stream += "line " + std::to_string(line) + " of the roll";
            if (line % 7 == 3) stream += Bytes({GS, '!', 0x11}) + "BIG" + Bytes({GS, '!', 0});
            stream += "\n";
            if (line % 11 == 5) stream += Bytes({GS, 'v', '0', 0, 2, 0, 40, 0}) + std::string(80, '\x5A');
            if (line == lines / 2) stream += Bytes({GS, 'V', 1});
        }
        return stream + Bytes({ESC, 'L', ESC, 'W', 0, 0, 0, 0, 100, 0, 60, 0}) + "page" + Bytes({0x0C}) + "open line";
    };
    const struct {
        int scale, lines;
        std::int64_t top;
    } cases[] = {{1, 40, 0}, {1, 40, 1000}, {7, 10, 0}, {7, 10, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + ", top " + std::to_string(c.top));
        Geometry g = Paper(120);
        g.scale = c.scale;
        const std::string stream = receipt(c.lines);
        EscPosPrinter printer(120);
        EscPosRollPicture picture;
        std::size_t taken = 0;
        for (std::size_t at = 0, piece = 1; at < stream.size(); at += piece, piece = piece * 3 % 61 + 1) {
            printer.Feed(stream.substr(at, piece));
            const EscPosRollPicture before = picture;
            picture = DrawRollPicture(printer, g, c.top, before);
            for (const auto& band : picture.picture.bands)
                for (const auto& old : before.picture.bands) taken += band == old;
            const std::int64_t first = std::min(c.top, printer.Height()), rows = printer.Height() - first;
            const std::int64_t shown = (480 + c.scale - 1) / c.scale;
            const std::int64_t height = rows * c.scale - (rows >= shown ? shown * c.scale - 480 : 0);
            const std::string whole =
                PaintDots(printer.Rows(first, rows), CellOf(g), 120 * c.scale, std::int32_t(height));
            std::string joined = whole.substr(0, PixelBufferHeaderSize);
            for (const auto& band : picture.picture.bands) joined += band->substr(PixelBufferHeaderSize);
            ASSERT_EQ(picture.picture.height, height) << "after " << at + piece << " bytes";
            ASSERT_TRUE(joined == whole) << "after " << at + piece << " bytes";
        }
        EXPECT_GT(taken, 20u) << "settled bands are taken over, not painted again";
    }
}

// What drew each dot of a roll: every dot of it is named, and named as the
// layout of each part says: a character's byte wherever the line, centred
// or turned upside down, put its cell; the data byte and bit of a raster at
// double size, of a column image in the line and of a stored image; the
// command's first byte for a barcode and a cut; in page mode turned by a
// quarter the character, or a data bit that is set; the line not printed
// yet. Paper without a dot has no source.
TEST(EscPosReceiptInspector, EveryDotIsNamedByTheByteThatDrewIt) {
    using Kind = EscPosDotSource::Kind;
    struct Part {
        std::string bytes;
        // The source of a dot (x, y) of the part's rows, or none where only
        // the kind is known in advance (page mode's turned raster).
        std::function<std::optional<EscPosDotSource>(long x, long y, std::uint64_t at)> source;
        Kind kind = Kind::Byte;
    };
    const auto byte = [](std::uint64_t offset) { return EscPosDotSource{Kind::Byte, offset, 0}; };
    const auto bit = [](std::uint64_t offset, int weight) { return EscPosDotSource{Kind::Bit, offset, weight}; };
    const std::string raster = Bytes({GS, 'v', '0', 3, 2, 0, 3, 0, 0xF0, 0x0F, 0xAA, 0x55, 0xFF, 0x81});
    const std::string columns = Bytes({ESC, '*', 33, 2, 0, 0xFF, 0x00, 0x81, 0x18, 0xFF, 0x42});
    const std::string stored = Bytes({GS, '*', 1, 1, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF});
    const std::vector<Part> parts = {
        {"AB\n", [&](long x, long, std::uint64_t at) { return byte(at + (x < 12 ? 0 : 1)); }},
        {Bytes({ESC, 'a', 1}) + "C\n" + Bytes({ESC, 'a', 0}),
         [&](long x, long, std::uint64_t at) { return x >= 94 && x < 106 ? byte(at + 3) : EscPosDotSource{}; }},
        {Bytes({ESC, '{', 1}) + "DE\n" + Bytes({ESC, '{', 0}),
         [&](long x, long, std::uint64_t at) { return byte(at + (x >= 188 ? 3 : 4)); }},
        {raster,
         [&](long x, long y, std::uint64_t at) { return bit(at + 8 + std::uint64_t(y / 2 * 2 + x / 16), 7 - int(x / 2 % 8)); },
         Kind::Bit},
        {columns + "\n",
         [&](long x, long y, std::uint64_t at) { return bit(at + 5 + std::uint64_t(x * 3 + y / 8), 7 - int(y % 8)); },
         Kind::Bit},
        {stored + Bytes({GS, '/', 0}),
         [&](long x, long y, std::uint64_t at) { return bit(at + 4 + std::uint64_t(x), 7 - int(y)); }, Kind::Bit},
        {Bytes({GS, 'w', 1, GS, 'h', 20, GS, 'H', 2, GS, 'k', 4}) + "AB-1" + Bytes({0}),
         [&](long, long, std::uint64_t at) { return byte(at + 9); }},
        {Bytes({GS, 'V', 0}), [&](long, long, std::uint64_t at) { return byte(at); }},
        {Bytes({ESC, 'L', ESC, 'T', 1, ESC, 'W', 0, 0, 0, 0, 100, 0, 60, 0}) + "F" +
             Bytes({GS, 'v', '0', 0, 1, 0, 2, 0, 0xC3, 0x3C}) + Bytes({0x0C}),
         [&](long, long, std::uint64_t) { return std::optional<EscPosDotSource>(); }},
        {"G", [&](long, long, std::uint64_t at) { return byte(at); }},
    };
    std::string stream;
    EscPosPrinter printer(200);
    std::vector<std::pair<std::int64_t, std::uint64_t>> starts;  // each part's first row and byte
    for (const Part& part : parts) {
        starts.push_back({printer.Height(), stream.size()});
        stream += part.bytes;
        printer.Feed(part.bytes);
    }
    const DotMask dots = printer.Rows(0, printer.Height());
    std::vector<int> named(parts.size());
    int pageBits = 0;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const std::int64_t bottom = p + 1 < parts.size() ? starts[p + 1].first : printer.Height();
        for (std::int64_t y = starts[p].first; y < bottom; ++y)
            for (long x = 0; x < 200; ++x) {
                const EscPosDotSource found = printer.DotSource(x, y);
                if (!dots.At(x, y)) {
                    ASSERT_EQ(found.kind, Kind::NoDot) << "part " << p << " at " << x << ", " << y;
                    continue;
                }
                ++named[p];
                const auto want = parts[p].source(x, long(y - starts[p].first), starts[p].second);
                if (!want) {
                    // Page mode: the character's byte, or a data bit of the raster that is set.
                    ASSERT_TRUE(found.kind == Kind::Byte || found.kind == Kind::Bit) << x << ", " << y;
                    if (found.kind == Kind::Byte) {
                        ASSERT_EQ(stream[found.offset], 'F');
                    } else {
                        ASSERT_TRUE(stream[found.offset] >> found.bit & 1) << x << ", " << y;
                        ++pageBits;
                    }
                    continue;
                }
                ASSERT_EQ(found.kind, want->kind) << "part " << p << " at " << x << ", " << y;
                ASSERT_EQ(found.offset, want->offset) << "part " << p << " at " << x << ", " << y;
                ASSERT_EQ(found.bit, want->bit) << "part " << p << " at " << x << ", " << y;
            }
    }
    for (std::size_t p = 0; p < parts.size(); ++p) EXPECT_GT(named[p], 3) << "part " << p << " has dots";
    EXPECT_GT(pageBits, 3) << "the page's raster";
}

// Characters printed over each other: which of them drew a dot they share
// is not known, and no byte is named for it.
TEST(EscPosReceiptInspector, ADotOfCharactersPrintedOverEachOtherNamesNoByte) {
    EscPosPrinter printer(200);
    printer.Feed("A" + Bytes({ESC, '$', 0, 0}) + "B\n");
    const DotMask dots = printer.Rows(0, 24);
    int unknown = 0;
    for (long y = 0; y < 24; ++y)
        for (long x = 0; x < 12; ++x)
            if (dots.At(x, y)) {
                EXPECT_EQ(printer.DotSource(x, y).kind, EscPosDotSource::Kind::Unknown) << x << ", " << y;
                ++unknown;
            }
    EXPECT_GT(unknown, 20);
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

// ------------------------------------------------------------- bounds

// A command declaring more than the printer holds is refused as that
// command: said, counted, its header skipped, and the bytes after it are
// read as commands again, so that the next job prints and is cut.
TEST(EscPosReceiptBounds, ACommandDeclaringMoreThanThePrinterHoldsIsRefusedAndTheNextJobPrints) {
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";  // 40 stops, no NUL
    std::string twoImages = Bytes({FS, 'q', 2, 1, 0, 0xFF, 0xFF});
    twoImages += std::string(8 * 65535, '\0') + Bytes({1, 0, 0xFF, 0xFF});
    struct Case {
        const char* name;
        std::string header;
    } cases[] = {
        {"GS 8", Bytes({GS, '8', 'L', 0xFF, 0xFF, 0xFF, 0xFF})},
        {"GS v 0", Bytes({GS, 'v', '0', 0, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"FS q", Bytes({FS, 'q', 1, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"FS q", twoImages},  // the second image passes what the store holds
        {"ESC D", Bytes({ESC, 'D'}) + letters},
        {"GS k", Bytes({GS, 'k', 0}) + std::string(300, '1')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.header.size()) + " bytes");
        EscPosPrinter printer(96);
        printer.Feed(c.header + Bytes({ESC, '@'}) + "B" + Bytes({LF, GS, 'V', 0}));
        EXPECT_EQ(printer.CutReceipts().size(), 1u) << "the job after it is read and cut";
        const std::vector<std::string> notices = printer.TakeNotices();
        ASSERT_EQ(notices.size(), 1u);
        const std::string said = std::string("printer: refused ") + c.name + " at byte 0: ";
        EXPECT_EQ(notices[0].rfind(said, 0), 0u) << notices[0];
        EXPECT_NE(notices[0].find("(1 refused so far)"), std::string::npos) << notices[0];
        EXPECT_TRUE(printer.TakeNotices().empty()) << "each said once";
    }
}

// The keyed graphics stores hold at most their bound of dots: a raster
// that would pass it is refused, and one fits again once another is deleted.
TEST(EscPosReceiptBounds, AKeyedGraphicsStoreHoldsAtMostItsBound) {
    const int rows = 65000;  // 8 dots across: 8 bytes of dots a row
    auto store = [&](int key) {
        const int length = 11 + rows;
        return Bytes({GS, '(', 'L', length & 0xFF, length >> 8, '0', 67, 48, 'K', key, 1, 8, 0, rows & 0xFF,
                      rows >> 8, 49}) +
               std::string(rows, '\x80');
    };
    auto print = [](int key) { return Bytes({GS, '(', 'L', 6, 0, '0', 69, 'K', key, 1, 1}); };
    EscPosPrinter printer(16);
    for (int key = 1; key <= 9; ++key) printer.Feed(store(key));
    const std::vector<std::string> notices = printer.TakeNotices();
    ASSERT_EQ(notices.size(), 1u) << "eight fit in 4 MiB, the ninth does not";
    EXPECT_EQ(notices[0].rfind("printer: refused the graphics of GS ( L / GS 8 L at byte ", 0), 0u) << notices[0];
    printer.Feed(print(9));
    EXPECT_EQ(printer.Height(), 0) << "the refused one was not stored";
    printer.Feed(Bytes({GS, '(', 'L', 4, 0, '0', 66, 'K', 1}) + store(9) + print(9));
    EXPECT_TRUE(printer.TakeNotices().empty());
    EXPECT_EQ(printer.Height(), rows);
    EXPECT_EQ(DotsOf(printer.Rows(0, 1)), Rect(0, 0, 1, 1));
}

// Letting go of rows past the paper held (a receipt fed past the rows kept)
// starts the rows kept again there: the next receipt is drawn, not blank.
TEST(EscPosReceiptBounds, AReceiptAfterOneTallerThanTheRowsKeptIsDrawn) {
    const std::string row = Bytes({GS, 'v', '0', 0, 1, 0, 1, 0, 0xFF}), cut = Bytes({GS, 'V', 0});
    std::string feed;
    for (int i = 0; i < 10; ++i) feed += Bytes({ESC, 'J', 255});
    EscPosPrinter printer(16, 1000);
    printer.Feed(row + feed + cut);
    ASSERT_GT(printer.Height(), 2000);
    printer.Forget(printer.Height());  // as the run lets go of a saved receipt
    EXPECT_EQ(printer.FirstRowKept(), printer.Height());
    printer.Feed(row + cut);
    const std::int64_t top = printer.CutReceipts().back().top;
    EXPECT_EQ(DotsOf(printer.Rows(top, 1)), Rect(0, 0, 8, 1));
    EXPECT_EQ(printer.FirstRowLost(top), INT64_MAX);
    // Fed blank paper takes no room: in one feed, without letting go.
    EscPosPrinter once(16, 1000);
    once.Feed(row + feed + cut + row + cut);
    ASSERT_EQ(once.CutReceipts().size(), 2u);
    EXPECT_EQ(DotsOf(once.Rows(once.CutReceipts()[1].top, 1)), Rect(0, 0, 8, 1));
    // Dots past the rows kept are said to be lost, and no picture is made of them.
    EscPosPrinter full(16, 256);
    full.Feed(row + feed + row + cut);
    EXPECT_EQ(full.FirstRowLost(0), 2551);
    const EscPosReceiptPicture whole = ReceiptPicture(full, full.CutReceipts()[0], Paper(16), 1 << 20);
    EXPECT_TRUE(whole.cut);
    EXPECT_EQ(whole.rows, 2551);
    const EscPosReceiptPicture lost = ReceiptPicture(full, {2551, 2552, 0, 1}, Paper(16), 1 << 20);
    EXPECT_TRUE(lost.pixels.empty());
}

// A page area taller than the printer takes is clamped to 16384 rows and
// said; a page printed again and again (ESC FF) gives the same dots each
// time, in each direction.
TEST(EscPosReceiptBounds, APageAreaIsClampedAndSaidAndPrintsTheSameEachTime) {
    EscPosPrinter tall(64);
    tall.Feed(Bytes({ESC, 'L', ESC, 'W', 0, 0, 0, 0, 64, 0, 0x20, 0x4E}) + "A" + Bytes({0x0C}));  // 20000 rows
    EXPECT_EQ(tall.Height(), 16384);
    const std::vector<std::string> notices = tall.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("printer: ESC W at byte 2 ", 0), 0u) << notices[0];
    EXPECT_NE(notices[0].find("clamped to 16384 rows"), std::string::npos) << notices[0];
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        const std::string page = Bytes({ESC, 'L', ESC, 'W', 8, 0, 2, 0, 40, 0, 30, 0, ESC, 'T', direction}) + "A";
        EscPosPrinter once(64), thrice(64);
        once.Feed(page + Bytes({0x0C}));
        thrice.Feed(page + Bytes({ESC, 0x0C, ESC, 0x0C, 0x0C}));
        const Dots one = DotsOf(once.Rows(0, 32));
        ASSERT_FALSE(one.empty());
        ASSERT_EQ(thrice.Height(), 3 * 32);
        for (long k = 0; k < 3; ++k) EXPECT_EQ(DotsOf(thrice.Rows(32 * k, 32)), one) << k;
    }
    // A page past the rows kept is not printed, and said to be lost.
    EscPosPrinter full(64, 256);
    full.Feed(Bytes({GS, 'v', '0', 0, 1, 0, 1, 0, 0xFF, ESC, 'J', 255, ESC, 'J', 255}) +
              Bytes({ESC, 'L', ESC, 'W', 0, 0, 0, 0, 64, 0, 30, 0}) + "A" + Bytes({0x0C}));
    EXPECT_EQ(full.FirstRowLost(0), 511);
    EXPECT_TRUE(DotsOf(full.Rows(511, 30)).empty());
}

// What drew what is recorded for at most 2^19 things: past them the
// inspector says "byte not known" instead of the record growing without
// end; the things recorded before are still named.
TEST(EscPosReceiptBounds, WhatDrewWhatIsRecordedUpToItsBound) {
    // Each character a thing of its own (a CR between them), 24-row lines.
    std::string line;
    for (int c = 0; c < 48; ++c) line += "A\r";
    std::string lines = Bytes({ESC, '3', 0});
    for (int n = 0; n < 11000; ++n) lines += line + "\n";  // 528,000 characters
    EscPosPrinter printer(576);
    printer.Feed(lines);
    const auto firstDot = [&](std::int64_t top) {
        const DotMask rows = printer.Rows(top, 24);
        for (long y = 0; y < 24; ++y)
            for (long x = 0; x < 12; ++x)
                if (rows.At(x, y)) return std::pair<std::int64_t, std::int64_t>{x, top + y};
        return std::pair<std::int64_t, std::int64_t>{-1, -1};
    };
    const auto [x0, y0] = firstDot(0);
    ASSERT_GE(x0, 0);
    EXPECT_EQ(printer.DotSource(x0, y0).kind, EscPosDotSource::Kind::Byte);
    EXPECT_EQ(printer.DotSource(x0, y0).offset, 3u);
    const auto [x1, y1] = firstDot(10999 * 24);
    ASSERT_GE(x1, 0);
    EXPECT_EQ(printer.DotSource(x1, y1).kind, EscPosDotSource::Kind::Unknown);
}

// A long stream keeps only its newest bytes: the roll, the receipts' places
// and what drew a dot count from the first byte ever fed, and a command
// still waiting keeps its bytes however many come after its start.
TEST(EscPosReceiptBounds, ALongStreamKeepsItsNewestBytesAndPrintsTheSameRoll) {
    const std::string image = Bytes({GS, 'v', '0', 0, 1, 0, 40, 0}) + std::string(40, '\x81');
    std::string stream;
    for (int n = 0; n < 60; ++n) stream += "R" + std::to_string(n) + "\n" + Bytes({GS, 'V', 0});
    stream += image;
    const std::string last = "LAST\n" + Bytes({GS, 'V', 0});
    stream += last;
    EscPosPrinter whole(96), bounded(96, EscPosPrinter::DefaultRowsKept, 64);
    whole.Feed(stream);
    for (std::size_t at = 0; at < stream.size(); at += 7) {
        bounded.Feed(stream.substr(at, 7));
        ASSERT_LE(bounded.Stream().size(), 2u * 64 + 7) << "after " << at;
    }
    EXPECT_GT(bounded.StreamStart(), 0u);
    EXPECT_EQ(bounded.StreamStart() + bounded.Stream().size(), stream.size());
    EXPECT_EQ(bounded.Stream(), stream.substr(bounded.StreamStart()));
    EXPECT_EQ(DotsOf(bounded.Rows(0, bounded.Height())), DotsOf(whole.Rows(0, whole.Height())))
        << "the image's 40 bytes, fed 7 at a time past the bytes kept, print whole";
    ASSERT_EQ(bounded.CutReceipts().size(), whole.CutReceipts().size());
    const EscPosReceipt receipt = bounded.CutReceipts().back();
    EXPECT_EQ(receipt.from, whole.CutReceipts().back().from);
    EXPECT_EQ(stream.substr(receipt.from, receipt.to - receipt.from), image + last);
    // The first receipt's dots are still on the roll, their bytes are gone.
    const Dots first = DotsOf(bounded.Rows(0, 24));
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(whole.DotSource(first.begin()->first, first.begin()->second).kind, EscPosDotSource::Kind::Byte);
    EXPECT_EQ(bounded.DotSource(first.begin()->first, first.begin()->second).kind, EscPosDotSource::Kind::Unknown);
    const Dots newest = DotsOf(bounded.Rows(receipt.top, 24));
    ASSERT_FALSE(newest.empty());
    const auto [x, y] = *newest.begin();
    const EscPosDotSource source = bounded.DotSource(x, receipt.top + y), expected = whole.DotSource(x, receipt.top + y);
    EXPECT_EQ(source.kind, EscPosDotSource::Kind::Bit) << "the image's bit, its byte still held";
    EXPECT_EQ(source.kind, expected.kind);
    EXPECT_EQ(source.offset, expected.offset);
    EXPECT_EQ(source.bit, expected.bit);
}

}  // namespace
