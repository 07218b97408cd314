// The Star receipt printer (StarPRNT and Star Line Mode) on the receipt
// roll. Its image commands are held to dots placed by hand from their data;
// its text, barcodes and QR codes to the ESC/POS printer's dots for the same
// request (the two languages draw on one roll, so the same receipt must give
// the same dots); its malformed commands to the picture of the job without
// them, and a count.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "printer/escpos.h"

namespace {

using Dots = std::set<std::pair<long, long>>;

constexpr char ESC = 0x1B, GS = 0x1D, LF = 0x0A;

std::string B(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += char(v);
    return bytes;
}

EscPosPrinter Star(const std::string& job, int width = 96) {
    EscPosPrinter printer(RollLanguage::Star, width);
    printer.Feed(job);
    printer.EndOfStream();
    return printer;
}

EscPosPrinter EscPos(const std::string& job, int width = 96) {
    EscPosPrinter printer(width);
    printer.Feed(job);
    printer.EndOfStream();
    return printer;
}

Dots DotsOf(const EscPosPrinter& printer, long rows = -1) {
    const DotMask mask = printer.Rows(0, rows < 0 ? printer.Height() : rows);
    Dots dots;
    for (long y = 0; y < mask.Down(); ++y)
        for (long x = 0; x < mask.Across(); ++x)
            if (mask.At(x, y)) dots.insert({x, y});
    return dots;
}

Dots Rect(long x, long y, long w, long h) {
    Dots dots;
    for (long j = y; j < y + h; ++j)
        for (long i = x; i < x + w; ++i) dots.insert({i, j});
    return dots;
}

Dots operator+(Dots a, const Dots& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// Every image command of the two command sets, the ones the npm encoder
// never sends among them: a set bit at two corners of the data, and where
// those bits must stand on the paper, and what the inspector names there.
struct ImageCase {
    const char* name;
    std::string job;
    Dots dots;
    const char* command;  // what drew the first dot
};

std::vector<ImageCase> ImageCases() {
    return {
        // 8-dot columns, a data dot 3 x 3 paper dots: the first column's top, the second's bottom.
        {"ESC K", B({ESC, 'K', 2, 0, 0x80, 0x01}), Rect(0, 0, 3, 3) + Rect(3, 21, 3, 3), "ESC K"},
        // the same columns, a data dot 1 x 3
        {"ESC L", B({ESC, 'L', 2, 0, 0x80, 0x01}), Rect(0, 0, 1, 3) + Rect(1, 21, 1, 3), "ESC L"},
        // 24-dot columns of three bytes, one paper dot each
        {"ESC X", B({ESC, 'X', 2, 0, 0x80, 0, 0, 0, 0, 0x01}), Rect(0, 0, 1, 1) + Rect(1, 23, 1, 1), "ESC X"},
        // 24 raster rows of n bytes: the first row's left dot, the last row's right one
        {"ESC k", B({ESC, 'k', 1, 0, 0x80}) + std::string(22, '\0') + B({0x01}), Rect(0, 0, 1, 1) + Rect(7, 23, 1, 1),
         "ESC k"},
        // a raster image of 1 byte x 2 rows, printed at once
        {"ESC GS S", B({ESC, GS, 'S', 1, 1, 0, 2, 0, 0, 0x80, 0x01}), Rect(0, 0, 1, 1) + Rect(7, 1, 1, 1), "ESC GS S"},
        // raster mode: b rows feed one row each, k rows lie on the same row
        {"raster b", B({ESC, '*', 'r', 'A', 'b', 1, 0, 0x80, 'b', 1, 0, 0x01, ESC, '*', 'r', 'B'}),
         Rect(0, 0, 1, 1) + Rect(7, 1, 1, 1), "raster b"},
        {"raster k", B({ESC, '*', 'r', 'A', 'k', 1, 0, 0x80, 'b', 1, 0, 0x01, ESC, '*', 'r', 'B'}),
         Rect(0, 0, 1, 1) + Rect(7, 0, 1, 1), "raster k"},
        // empty rows: b feeds a row, k stays
        {"raster empty rows", B({ESC, '*', 'r', 'A', 'k', 0, 0, 'b', 0, 0, 'b', 1, 0, 0x80, ESC, '*', 'r', 'B'}),
         Rect(0, 1, 1, 1), "raster b"},
        // the raster left margin and a vertical move
        {"raster margin", B({ESC, '*', 'r', 'A', ESC, '*', 'r', 'm', 'l', '1', '0', 0, ESC, '*', 'r', 'Y', '5', 0,
                             'b', 1, 0, 0x80, ESC, '*', 'r', 'B'}),
         Rect(10, 5, 1, 1), "raster b"},
        // logos: ESC FS q stores 8 x 8 dots by columns, ESC FS p prints one
        {"ESC FS p", B({ESC, 0x1C, 'q', 1, 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0, 0x01, ESC, 0x1C, 'p', 1, 0}),
         Rect(0, 0, 1, 1) + Rect(7, 7, 1, 1), "ESC FS p"},
    };
}

TEST(StarImages, EveryImageCommandPlacesItsDataBits) {
    for (const ImageCase& c : ImageCases()) {
        const EscPosPrinter printer = Star(c.job + "\n");
        Dots dots = DotsOf(printer);
        // Raster mode's end cuts: the cut's row is not the image's.
        for (const EscPosReceipt& cut : printer.CutReceipts())
            for (long x = 0; x < printer.Width(); ++x) dots.erase({x, cut.bottom - 1});
        EXPECT_EQ(dots, c.dots) << c.name;
        EXPECT_EQ(printer.Skipped(), 0u) << c.name;
        const auto first = *c.dots.begin();
        const EscPosDotSource source = printer.DotSource(first.first, first.second);
        EXPECT_EQ(source.kind, EscPosDotSource::Kind::Bit) << c.name;
        ASSERT_NE(source.command, nullptr) << c.name;
        EXPECT_STREQ(source.command, c.command) << c.name;
    }
}

TEST(StarImages, LeavingRasterModeCutsTheReceiptAndEotSaysHow) {
    const std::string row = B({'b', 1, 0, 0xFF});
    EXPECT_EQ(Star(B({ESC, '*', 'r', 'A'}) + row + B({ESC, '*', 'r', 'B'})).CutReceipts().size(), 1u);
    // EOT mode 1: fed out, not cut; 12: a partial cut (dotted).
    const auto notCut = Star(B({ESC, '*', 'r', 'A', ESC, '*', 'r', 'E', '1', 0}) + row + B({ESC, 0x0C, 0x04}));
    EXPECT_EQ(notCut.CutReceipts().size(), 0u);
    const auto partial = Star(B({ESC, '*', 'r', 'A', ESC, '*', 'r', 'E', '1', '2', 0}) + row + B({ESC, 0x0C, 0x04}));
    ASSERT_EQ(partial.CutReceipts().size(), 1u);
    const DotMask cut = partial.Rows(partial.CutReceipts()[0].bottom - 1, 1);
    EXPECT_TRUE(cut.At(0, 0) && cut.At(1, 0) && !cut.At(2, 0)) << "a partial cut is dotted";
    // Nothing printed since the last end: leaving cuts nothing more.
    EXPECT_EQ(Star(B({ESC, '*', 'r', 'A', ESC, '*', 'r', 'B'})).CutReceipts().size(), 0u);
}

// Star's request and the ESC/POS one that asks the printer for the same.
struct SameAs {
    const char* name;
    std::string star, escpos;
    std::string command = "";  // what the inspector names on a dot of it
};

TEST(StarText, StylesSizesCodePagesAndAlignmentAsTheRollDrawsThem) {
    const std::vector<SameAs> cases = {
        {"plain", "Ab\n", "Ab\n"},
        {"emphasis", B({ESC, 'E'}) + "Ab" + B({ESC, 'F'}) + "c\n", B({ESC, 'E', 1}) + "Ab" + B({ESC, 'E', 0}) + "c\n"},
        {"underline", B({ESC, '-', 1}) + "Ab\n", B({ESC, '-', 1}) + "Ab\n"},
        {"reverse", B({ESC, '4'}) + "A" + B({ESC, '5'}) + "b\n", B({GS, 'B', 1}) + "A" + B({GS, 'B', 0}) + "b\n"},
        {"ESC i 1 2", B({ESC, 'i', 1, 2}) + "A\n", B({GS, '!', 0x21}) + "A\n"},
        {"ESC i digits", B({ESC, 'i', '1', '0'}) + "A\n", B({GS, '!', 0x01}) + "A\n"},
        {"ESC W and ESC h", B({ESC, 'W', 2, ESC, 'h', 1}) + "A\n", B({GS, '!', 0x21}) + "A\n"},
        {"SO and ESC SO", B({0x0E, ESC, 0x0E}) + "A" + B({0x14, ESC, 0x14}) + "b\n",
         B({GS, '!', 0x11}) + "A" + B({GS, '!', 0}) + "b\n"},
        {"font B", B({ESC, 0x1E, 'F', 1}) + "Ab\n", B({ESC, 'M', 1}) + "Ab\n"},
        {"ESC P", B({ESC, 'P'}) + "Ab\n", B({ESC, 'M', 1}) + "Ab\n"},
        {"upside down", B({0x0F}) + "Ab\n", B({ESC, '{', 1}) + "Ab\n"},
        {"centre", B({ESC, GS, 'a', 1}) + "Ab\n", B({ESC, 'a', 1}) + "Ab\n"},
        {"right", B({ESC, GS, 'a', '2'}) + "Ab\n", B({ESC, 'a', 2}) + "Ab\n"},
        {"Windows-1252", B({ESC, GS, 't', 32, 0x80, 0xE9}) + "\n", B({ESC, 't', 16, 0x80, 0xE9}) + "\n"},
        {"PC852", B({ESC, GS, 't', 5, 0xA5, 0xE9}) + "\n", B({ESC, 't', 18, 0xA5, 0xE9}) + "\n"},
        {"international set", B({ESC, 'R', 2}) + "@[\n", B({ESC, 'R', 2}) + "@[\n"},
        {"left margin", B({ESC, 'l', 2}) + "A\n", B({GS, 'L', 24, 0}) + "A\n"},
        {"CAN drops the line", "xyz" + B({0x18}) + "A\n", "A\n"},
    };
    for (const SameAs& c : cases) {
        const EscPosPrinter star = Star(c.star), escpos = EscPos(c.escpos);
        EXPECT_FALSE(DotsOf(escpos, 60).empty()) << c.name;
        EXPECT_EQ(DotsOf(star, 60), DotsOf(escpos, 60)) << c.name;
        EXPECT_EQ(star.Skipped(), 0u) << c.name;
    }
    // A character's dot names the byte that drew it as text.
    const EscPosPrinter star = Star("A\n");
    const auto first = *DotsOf(star).begin();
    const EscPosDotSource source = star.DotSource(first.first, first.second);
    EXPECT_EQ(source.kind, EscPosDotSource::Kind::Byte);
    EXPECT_EQ(source.offset, 0u);
    ASSERT_NE(source.command, nullptr);
    EXPECT_STREQ(source.command, "text");
}

TEST(StarText, LineSpacingFeedsAndTheStarDefault) {
    // The printer's own spacing is 4 mm (32 dots); ESC 0 is 3 mm, ESC z 1 4 mm again.
    EXPECT_EQ(Star("A\n").Height(), 32);
    EXPECT_EQ(Star(B({ESC, '0'}) + "A\n").Height(), 24);
    EXPECT_EQ(Star(B({ESC, '0', ESC, 'z', 1}) + "A\n").Height(), 32);
    EXPECT_EQ(Star(B({ESC, 'J', 20})).Height(), 40);  // n / 4 mm
    EXPECT_EQ(Star(B({ESC, 'a', 3})).Height(), 96);   // n lines
    EXPECT_EQ(Star(B({ESC, '@', ESC, '0', ESC, '@'}) + "A\n").Height(), 32) << "ESC @ brings the spacing back";
}

TEST(StarCodes, BarcodesAndQrCodesAsTheRollDrawsThem) {
    const std::vector<SameAs> cases = {
        // Code 128, module 2 dots, 50 tall, its text below; then the line ESC b feeds.
        {"Code 128", B({ESC, 'b', 6, 2, 1, 50}) + "ABC-12" + B({0x1E}),
         B({GS, 'w', 2, GS, 'h', 50, GS, 'H', 2, GS, 'k', 73, 8}) + "{BABC-12" + B({LF}), "ESC b"},
        {"EAN-13, no text, no feed", B({ESC, 'b', '3', '3', '2', 40}) + "590123412345" + B({0x1E}),
         B({GS, 'w', 3, GS, 'h', 40, GS, 'k', 67, 12}) + "590123412345", "ESC b"},
        {"Code 39", B({ESC, 'b', 4, 3, 1, 30}) + "AB12" + B({0x1E}),
         B({GS, 'w', 2, GS, 'h', 30, GS, 'k', 69, 4}) + "AB12", "ESC b"},
        {"QR code", B({ESC, GS, 'y', 'S', '0', 2, ESC, GS, 'y', 'S', '1', 1, ESC, GS, 'y', 'S', '2', 3, ESC, GS, 'y',
                       'D', '1', 0, 5, 0}) + "hello" + B({ESC, GS, 'y', 'P'}),
         B({GS, '(', 'k', 4, 0, 49, 65, 50, 0, GS, '(', 'k', 3, 0, 49, 67, 3, GS, '(', 'k', 3, 0, 49, 69, 49, GS, '(',
            'k', 8, 0, 49, 80, 48}) + "hello" + B({GS, '(', 'k', 3, 0, 49, 81, 48}), "ESC GS y P"},
        {"PDF417", B({ESC, GS, 'x', 'S', '0', 1, 0, 3, ESC, GS, 'x', 'S', '2', 2, ESC, GS, 'x', 'S', '3', 3, ESC, GS,
                      'x', 'D', 4, 0}) + "pdf!" + B({ESC, GS, 'x', 'P'}),
         B({GS, '(', 'k', 3, 0, 48, 65, 3, GS, '(', 'k', 3, 0, 48, 67, 2, GS, '(', 'k', 3, 0, 48, 68, 3, GS, '(', 'k',
            7, 0, 48, 80, 48}) + "pdf!" + B({GS, '(', 'k', 3, 0, 48, 81, 48}), "ESC GS x P"},
    };
    for (const SameAs& c : cases) {
        const EscPosPrinter star = Star(c.star, 384), escpos = EscPos(c.escpos, 384);
        EXPECT_FALSE(DotsOf(escpos).empty()) << c.name;
        EXPECT_EQ(DotsOf(star), DotsOf(escpos)) << c.name;
        EXPECT_EQ(star.Skipped(), 0u) << c.name;
        const auto first = *DotsOf(star).begin();
        const EscPosDotSource source = star.DotSource(first.first, first.second);
        ASSERT_NE(source.command, nullptr) << c.name;
        EXPECT_EQ(source.command, c.command) << c.name;
    }
    // A barcode whose data is not one of its type prints nothing, and says so.
    EscPosPrinter bad = Star(B({ESC, 'b', 3, 2, 1, 40}) + "12" + B({0x1E}));
    const std::vector<std::string> notices = bad.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("ESC b at byte 0 printed nothing"), std::string::npos) << notices[0];
}

TEST(StarCuts, EscDCutsFullOrPartialAndEndsTheReceipt) {
    for (int n : {0, 1, 2, 3, 48, 49, 50, 51}) {
        const EscPosPrinter printer = Star("A\n" + B({ESC, 'd', n}) + "B\n");
        ASSERT_EQ(printer.CutReceipts().size(), 1u) << n;
        const EscPosReceipt receipt = printer.CutReceipts()[0];
        EXPECT_EQ(receipt.top, 0);
        EXPECT_EQ(receipt.to, 5u) << "the receipt's bytes end with its cut";
        EXPECT_EQ(receipt.bottom, (n % 48 >= 2 ? 64 : 32) + 1) << n << ": 2 and 3 feed a line first";
        const DotMask cut = printer.Rows(receipt.bottom - 1, 1);
        const bool partial = n % 2 == 1;
        EXPECT_EQ(cut.At(2, 0), !partial) << n << ": a full cut is dashed, a partial one dotted";
        EXPECT_EQ(printer.OpenReceipt().top, receipt.bottom);
    }
}

// Jobs a Star printer must get through: each bad command is skipped by what
// was read of it, counted and said, and the same job without it is what
// prints.
struct Malformed {
    const char* name;
    std::string bad, clean;
    std::uint64_t skipped;
};

TEST(StarMalformed, BadCommandsAreSkippedCountedAndSaidNeverDrawn) {
    const std::string big = B({ESC, GS, 'S', 1, 0xFF, 0xFF, 0xFF, 0xFF, 0});
    const std::vector<Malformed> cases = {
        {"unknown ESC", B({ESC, 'w'}) + "A\n", "A\n", 1},
        {"unknown ESC GS", B({ESC, GS, 'Z'}) + "A\n", "A\n", 1},
        {"ESC d out of range", "A" + B({ESC, 'd', 7}) + "B\n", "AB\n", 1},
        {"ESC b without RS", B({ESC, 'b', 6, 2, 1, 50}) + std::string(300, 'A'), std::string(300, 'A'), 1},
        {"ESC b cut by the end", B({ESC, 'b', 6, 2, 1, 50}) + "AB", "AB", 1},
        {"ESC b of no type", B({ESC, 'b', 20, 2, 1, 50}) + "12" + B({0x1E}) + "A\n", "A\n", 1},
        {"ESC GS S too big", big + "A\n", "A\n", 1},
        {"ESC GS t unknown table", B({ESC, GS, 't', 99}) + "A\n", "A\n", 1},
        {"raster number too long", B({ESC, '*', 'r', 'A', ESC, '*', 'r', 'Y'}) + std::string(40, '1') +
             B({0, 'b', 1, 0, 0x80}), B({ESC, '*', 'r', 'A'}) + std::string(40, '1') + B({0, 'b', 1, 0, 0x80}), 1},
        {"raster move too far", B({ESC, '*', 'r', 'A', ESC, '*', 'r', 'Y', '9', '9', '9', '9', '9', 0, 'b', 1, 0, 0x80}),
         B({ESC, '*', 'r', 'A', 'b', 1, 0, 0x80}), 1},
        {"noise in raster mode", B({ESC, '*', 'r', 'A'}) + "xyz" + B({'b', 1, 0, 0x80}),
         B({ESC, '*', 'r', 'A', 'b', 1, 0, 0x80}), 1},
    };
    for (const Malformed& c : cases) {
        EscPosPrinter bad = Star(c.bad), clean = Star(c.clean);
        EXPECT_EQ(DotsOf(bad), DotsOf(clean)) << c.name;
        EXPECT_EQ(bad.Skipped(), c.skipped + clean.Skipped()) << c.name;
        const std::vector<std::string> said = bad.TakeNotices();
        ASSERT_FALSE(said.empty()) << c.name;
        EXPECT_NE(said[0].find("printer: skipped"), std::string::npos) << c.name << ": " << said[0];
    }
}

TEST(StarStream, AJobFedInPiecesPrintsAsAWholeOne) {
    const std::string job = B({ESC, '@', 0x18, ESC, GS, 'a', 1, ESC, 'i', 1, 1}) + "Total" + B({ESC, 'i', 0, 0}) +
                            "\n" + B({ESC, 'b', 6, 2, 2, 40}) + "X-1" + B({0x1E}) + B({ESC, '0', ESC, 'X', 3, 0}) +
                            std::string(9, '\x5A') + "\n\r" + B({ESC, '*', 'r', 'A', 'b', 2, 0, 0xF0, 0x0F}) +
                            B({ESC, '*', 'r', 'Y', '3', 0, ESC, 0x0C, 0}) + B({ESC, '*', 'r', 'B'}) +
                            B({ESC, GS, 'y', 'D', '1', 0, 3, 0}) + "abc" + B({ESC, GS, 'y', 'P', ESC, 'd', 1});
    const EscPosPrinter whole = Star(job, 384);
    for (std::size_t piece : {1u, 2u, 3u, 7u}) {
        EscPosPrinter split(RollLanguage::Star, 384);
        for (std::size_t at = 0; at < job.size(); at += piece) split.Feed(job.substr(at, piece));
        split.EndOfStream();
        EXPECT_EQ(DotsOf(split), DotsOf(whole)) << piece;
        EXPECT_EQ(split.CutReceipts().size(), whole.CutReceipts().size()) << piece;
        EXPECT_EQ(split.Skipped(), 0u) << piece;
    }
    EXPECT_EQ(whole.CutReceipts().size(), 2u) << "the raster page's form feed and ESC d";
}

TEST(StarLayout, ReadsAsTheRollsLayoutAndItsLanguage) {
    Geometry star = ReceiptPageGeometry(576);
    star.layout = Layout::Star;
    EXPECT_TRUE(IsRollLayout(star.layout));
    EXPECT_TRUE(IsPrinterLayout(star.layout));
    EXPECT_FALSE(IsLabelLayout(star.layout));
    EXPECT_EQ(RollLanguageOf(star), RollLanguage::Star);
    EXPECT_EQ(RollLanguageOf(ReceiptPageGeometry(576)), RollLanguage::EscPos);
}

}  // namespace
