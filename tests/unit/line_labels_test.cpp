// The line label printers, EPL2 and TSPL: short jobs and the dots they must
// give, each command in a table with the rectangle (or the bits) it draws;
// jobs split anywhere, malformed commands, the bounds, the inspector and
// the status answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/geometry.h"
#include "printer/epl.h"
#include "printer/label_printer.h"
#include "printer/label_printers.h"
#include "printer/line_reader.h"
#include "printer/status_answers.h"
#include "printer/tspl.h"

namespace {

enum class Language { Epl, Tspl };

std::unique_ptr<LabelPrinter> Printer(Language language, int dpi = 203) {
    if (language == Language::Epl) return std::make_unique<EplPrinter>(dpi);
    return std::make_unique<TsplPrinter>(dpi);
}

std::vector<PrintedLabel> Print(Language language, const std::string& job, int dpi = 203) {
    std::unique_ptr<LabelPrinter> printer = Printer(language, dpi);
    printer->Feed(job);
    printer->EndOfStream();
    return printer->TakeLabels();
}

PrintedLabel One(Language language, const std::string& job) {
    std::vector<PrintedLabel> labels = Print(language, job);
    EXPECT_EQ(labels.size(), 1u) << job;
    return labels.empty() ? PrintedLabel{} : std::move(labels[0]);
}

struct Box {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom past the end; all 0: no dots
    std::int64_t count = 0;
    bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Box& b) {
    return o << "[" << b.left << "," << b.top << " - " << b.right << "," << b.bottom << " " << b.count << " dots]";
}

Box InkBox(const DotMask& dots) {
    Box b{INT64_MAX, INT64_MAX, 0, 0, 0};
    for (std::int64_t y = 0; y < dots.Down(); ++y)
        for (std::int64_t x = 0; x < dots.Across(); ++x)
            if (dots.At(x, y)) {
                b.left = std::min(b.left, x), b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1), b.bottom = std::max(b.bottom, y + 1);
                ++b.count;
            }
    return b.count ? b : Box{};
}

std::string Bits(const DotMask& dots, std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height) {
    std::string out;
    for (std::int64_t y = top; y < top + height; ++y) {
        for (std::int64_t x = left; x < left + width; ++x) out += dots.At(x, y) ? '#' : '.';
        out += '/';
    }
    return out;
}

// ---------------------------------------------------------------- EPL2

std::string Epl(const std::string& commands) { return "N\nq400\nQ300,24\n" + commands + "P1\n"; }

TEST(EplLabels, EachDrawingCommandGivesItsRectangle) {
    struct Case {
        std::string commands;
        Box ink;
    };
    const Case cases[] = {
        {"LO10,20,30,4\n", {10, 20, 40, 24, 120}},
        {"LO10,20,30,10\nLW15,20,10,10\n", {10, 20, 40, 30, 200}},             // white over black
        {"LO10,20,30,10\nLE10,20,10,20\n", {10, 20, 40, 40, 300}},             // reversing: 100 off, 100 on
        {"X10,10,2,50,30\n", {10, 10, 50, 30, 4 * 40 + 4 * 16}},               // a frame 2 dots thick
        {"R100,50\nLO10,20,30,4\n", {110, 70, 140, 74, 120}},                  // from the reference point
        {"LS10,10,3,10,40\n", {10, 10, 13, 40, 90}},                           // a straight one is a line
        {"A10,20,0,1,1,1,R,\"  \"\n", {10, 20, 26, 32, 16 * 12}},              // reversed spaces: their cells
        {"A10,20,0,4,2,3,R,\" \"\n", {10, 20, 38, 92, 28 * 72}},               // font 4 (14 x 24) times 2 x 3
        {"A100,20,1,1,1,1,R,\"  \"\n", {88, 20, 100, 36, 12 * 16}},            // turned about its start
        {"A100,50,2,1,1,1,R,\"  \"\n", {84, 38, 100, 50, 16 * 12}},
        {"A100,50,3,1,1,1,R,\"  \"\n", {100, 34, 112, 50, 12 * 16}},
    };
    for (const Case& c : cases) {
        const PrintedLabel label = One(Language::Epl, Epl(c.commands));
        EXPECT_EQ(label.dots.Across(), 400);
        EXPECT_EQ(label.dots.Down(), 300);
        EXPECT_EQ(InkBox(label.dots), c.ink) << c.commands;
        EXPECT_EQ(label.skipped, 0u) << c.commands;
    }
}

TEST(EplLabels, GwGraphicsPrintTheirZeroBitsBlackAfterACommaOrALineEnd) {
    // Two rows of two bytes: 0 bits black, the leftmost dot the most significant bit.
    const std::string rows = std::string("\x0F\xFF\xFF\x00", 4);
    for (const std::string& head : {std::string("GW20,30,2,2,"), std::string("GW20,30,2,2\n"),
                                    std::string("GW20,30,2,2\r\n")}) {
        const PrintedLabel label = One(Language::Epl, Epl(head + rows + "\n"));
        EXPECT_EQ(Bits(label.dots, 20, 30, 16, 2), "####............/........########/") << head;
        EXPECT_EQ(InkBox(label.dots).count, 12) << head;
        EXPECT_EQ(label.skipped, 0u);
    }
    // Binary data holding line ends and quotes is data, not commands.
    const PrintedLabel data = One(Language::Epl, Epl("GW0,0,1,3\n\n\"\x0A" "LO0,0,1,1\n"));
    EXPECT_EQ(Bits(data.dots, 0, 0, 8, 3), "####.#.#/##.###.#/####.#.#/");
}

TEST(EplLabels, SizeDirectionCopiesAndTheBufferKeptAfterAPrint) {
    // Without q and Q: WIDTH (or 4 inches) by 6 inches at the printer's resolution.
    EXPECT_EQ(One(Language::Epl, "N\nP1\n").dots.Across(), 812);
    EXPECT_EQ(One(Language::Epl, "N\nP1\n").dots.Down(), 1218);
    EXPECT_EQ(Print(Language::Epl, "N\nP1\n", 300)[0].dots.Down(), 1800);
    EXPECT_EQ(EplPrinter(203, 500).Dpi(), 203);
    // ZB: printed from the bottom, the label turned by 180 degrees.
    EXPECT_EQ(InkBox(One(Language::Epl, Epl("ZB\nLO10,20,30,4\n")).dots), (Box{360, 276, 390, 280, 120}));
    // P n,m: n labels, m copies of each; the buffer stays for the next P until N clears it.
    const std::vector<PrintedLabel> labels = Print(Language::Epl, Epl("LO0,0,5,5\nP2,3\nLO20,0,5,5\n") + "N\nP1\n");
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].copies, 6);
    EXPECT_EQ(InkBox(labels[0].dots), (Box{0, 0, 5, 5, 25}));
    EXPECT_EQ(labels[1].copies, 1);
    EXPECT_EQ(InkBox(labels[1].dots).count, 50);  // drawn onto what the buffer kept
    EXPECT_EQ(InkBox(labels[2].dots).count, 0);   // N cleared it
}

TEST(EplLabels, BarcodesAnd2DCodesDrawAtTheirSizes) {
    const Box bars = InkBox(One(Language::Epl, Epl("B10,10,0,3,2,5,60,N,\"ABC\"\n")).dots);
    EXPECT_EQ(bars.left, 10);
    EXPECT_EQ(bars.top, 10);
    EXPECT_EQ(bars.bottom, 70);  // no text line: the bars alone
    const Box withText = InkBox(One(Language::Epl, Epl("B10,10,0,3,2,5,60,B,\"ABC\"\n")).dots);
    EXPECT_GT(withText.bottom, 75);
    // QR: the module size s; version 1 is 21 modules.
    EXPECT_EQ(InkBox(One(Language::Epl, Epl("b50,50,Q,s4,eL,\"1\"\n")).dots).right - 50, 21 * 4);
    EXPECT_GT(InkBox(One(Language::Epl, Epl("b50,50,D,h5,\"DM\"\n")).dots).count, 0);
    EXPECT_GT(InkBox(One(Language::Epl, Epl("b50,50,P,400,300,x2,y6,\"PDF\"\n")).dots).count, 0);
}

TEST(EplReader, AJobSplitAnywhereGivesTheSameLabels) {
    const std::string job = "N\nq400\nQ300,24\n; a comment\nA10,20,0,2,1,1,N,\"Split, \\\"anywhere\\\"\"\nGW40,60,2,2," +
                            std::string("\x0F\xFF\xFF\x00", 4) + "\nB10,100,0,1,2,4,40,B,\"12\"\nP1\nLO0,0,5,5\nP1\n";
    const std::vector<PrintedLabel> whole = Print(Language::Epl, job);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[1].to, job.size());  // a label's bytes run to its print's line end
    for (std::size_t step : {1u, 2u, 3u, 7u, 64u}) {
        EplPrinter printer;
        for (std::size_t at = 0; at < job.size(); at += step) printer.Feed(job.substr(at, step));
        printer.EndOfStream();
        const std::vector<PrintedLabel> split = printer.TakeLabels();
        ASSERT_EQ(split.size(), whole.size()) << step;
        for (std::size_t i = 0; i < split.size(); ++i) {
            EXPECT_EQ(Bits(split[i].dots, 0, 0, 400, 300), Bits(whole[i].dots, 0, 0, 400, 300)) << step;
            EXPECT_EQ(split[i].from, whole[i].from);
            EXPECT_EQ(split[i].to, whole[i].to);
        }
        EXPECT_EQ(printer.Skipped(), 0u);
    }
}

TEST(EplReader, MalformedCommandsAreSkippedCountedAndSaidAndTheRestDrawn) {
    struct Case {
        std::string bad;
        std::string said;  // part of the notice
    };
    const Case cases[] = {
        {"ZZ9\n", "unknown command"},
        {"A10,10,0,9,1,1,N,\"x\"\n", "its font is not 1 to 5"},
        {"A10,10,0,1,7,1,N,\"x\"\n", "its multipliers"},
        {"A10,10,0,1,1,1,N,V00\n", "not in quotes"},
        {"B10,10,0,Z9,2,4,40,B,\"1\"\n", "barcode type Z9"},
        {"B10,10,0,K,2,4,40,B,\"xyz\"\n", "zint"},
        {"b10,10,Q,eX,\"1\"\n", "error level"},
        {"GW0,0,999999,999999,\n", "not given"},
        {"LO10,x,30,4\n", "position"},
        {"X10,10,2,10,30\n", "no area"},
        {"q99999\n", "its width"},
        {"P0\n", "its count"},
        {"GG10,10,\"LOGO\"\n", "not kept"},
    };
    for (const Case& c : cases) {
        EplPrinter printer;
        printer.Feed(Epl(c.bad + "LO0,0,5,5\n"));
        printer.EndOfStream();
        const std::vector<PrintedLabel> labels = printer.TakeLabels();
        ASSERT_EQ(labels.size(), 1u) << c.bad;
        EXPECT_EQ(labels[0].skipped, 1u) << c.bad;
        EXPECT_EQ(printer.Skipped(), 1u) << c.bad;
        EXPECT_EQ(InkBox(labels[0].dots), (Box{0, 0, 5, 5, 25})) << c.bad;  // nothing of it drawn, the rest is
        const std::vector<std::string> notices = printer.TakeNotices();
        ASSERT_EQ(notices.size(), 1u) << c.bad;
        EXPECT_NE(notices[0].find("printer: skipped"), std::string::npos) << notices[0];
        EXPECT_NE(notices[0].find(c.said), std::string::npos) << notices[0];
    }
    // Settings that change nothing on the paper are read quietly.
    EplPrinter quiet;
    quiet.Feed("\nN\nD8\nS3\nOD\nI8,0,001\nJF\nUN\n^ee\nP1\n");
    EXPECT_EQ(quiet.Skipped(), 0u);
    EXPECT_TRUE(quiet.TakeNotices().empty());
}

TEST(EplReader, ALineLongerThanThePrinterHoldsIsRefusedAndTheNextOneRead) {
    EplPrinter printer;
    printer.Feed("N\nA0,0,0,1,1,1,N,\"" + std::string(LineCommandBytes + 10, 'x') + "\"\nLO0,0,5,5\nP1\n");
    printer.EndOfStream();
    const std::vector<PrintedLabel> labels = printer.TakeLabels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(InkBox(labels[0].dots), (Box{0, 0, 5, 5, 25}));
    EXPECT_EQ(printer.Skipped(), 1u);
    const std::vector<std::string> notices = printer.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("refused 1 line(s) longer than"), std::string::npos) << notices[0];
}

TEST(LineLabels, TheThingsALabelHoldsAreBoundedByTheDotsTheyMayPaint) {
    // Shapes as large as the label count their area: the buffer is full after 2^28 dots of them.
    std::string job = "N\nq8000\nQ8000,0\n";
    for (int i = 0; i < 5; ++i) job += "LO0,0,8000,8000\n";
    EplPrinter printer;
    printer.Feed(job + "P1\n");
    EXPECT_EQ(printer.Skipped(), 1u);  // 4 x 64 million dots fit, the fifth does not
    const std::vector<std::string> notices = printer.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("the label holds no more"), std::string::npos) << notices[0];
    ASSERT_EQ(printer.TakeLabels().size(), 1u);
}

TEST(EplReader, AGraphicsHeadIsShortAndALongLineOfCommasNoGraphic) {
    // Spaces before its numbers are allowed; a head longer than any graphic's is not one.
    EXPECT_EQ(InkBox(One(Language::Epl, Epl("GW 0, 0, 1, 1,\x0F\n")).dots).count, 4);
    EplPrinter printer;
    printer.Feed(Epl("GW" + std::string(60, ' ') + "0,0,1,1,\x0F\nLO0,0,5,5\n"));
    EXPECT_EQ(printer.Skipped(), 1u);
}

TEST(EplLabels, ALabelWithoutItsPrintIsPrintedAndSaidToBe) {
    EplPrinter printer;
    printer.Feed("N\nq100\nQ50,0\nLO0,0,5,5\n");
    EXPECT_TRUE(printer.LabelOpen());
    EXPECT_EQ(InkBox(printer.OpenLabel().dots).count, 25);
    printer.EndOfConnection();  // a job over two connections continues
    printer.Feed("LO10,0,5,5\n");
    printer.EndOfStream();
    const std::vector<PrintedLabel> labels = printer.TakeLabels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_FALSE(labels[0].complete);
    EXPECT_EQ(InkBox(labels[0].dots).count, 50);
    const std::vector<std::string> notices = printer.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "printer: the label from byte 0 had no P: printed as far as it got");
}

TEST(LineLabels, TheInspectorNamesTheCommandAndItsByte) {
    const std::string epl = Epl("LO10,10,20,20\nA100,100,0,3,1,1,N,\"Text\"\n");
    const PrintedLabel label = One(Language::Epl, epl);
    const LabelDrawn* line = LabelDotSource(label, 15, 15);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->command, "LO");
    EXPECT_EQ(line->offset, epl.find("LO10"));
    const Box text = InkBox(label.dots);
    bool found = false;
    for (std::int64_t y = 100; y < 120 && !found; ++y)
        for (std::int64_t x = 100; x < 150 && !found; ++x)
            if (const LabelDrawn* d = LabelDotSource(label, x, y)) found = d->command == "A" && d->offset == epl.find("A100");
    EXPECT_TRUE(found) << text;
    const std::string tspl = "SIZE 400 dot,300 dot\nCLS\nBAR 10,10,20,20\nDIRECTION 1\nPRINT 1\n";
    const PrintedLabel turned = One(Language::Tspl, tspl);
    const LabelDrawn* bar = LabelDotSource(turned, 400 - 15, 300 - 15);  // turned with its label
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->command, "BAR");
    EXPECT_EQ(bar->offset, tspl.find("BAR"));
}

// ---------------------------------------------------------------- TSPL

std::string Tspl(const std::string& commands) { return "SIZE 50 mm,37.5 mm\r\nGAP 2 mm,0\r\nCLS\r\n" + commands + "PRINT 1\r\n"; }

TEST(TsplLabels, EachDrawingCommandGivesItsRectangle) {
    struct Case {
        std::string commands;
        Box ink;
    };
    const Case cases[] = {
        {"BAR 10,20,30,4\r\n", {10, 20, 40, 24, 120}},
        {"BAR 10,20,30,10\r\nERASE 15,20,10,10\r\n", {10, 20, 40, 30, 200}},
        {"BAR 10,20,30,10\r\nREVERSE 10,20,10,20\r\n", {10, 20, 40, 40, 300}},
        {"BOX 10,10,50,30,2\r\n", {10, 10, 50, 30, 4 * 40 + 4 * 16}},
        {"REFERENCE 100,50\r\nBAR 10,20,30,4\r\n", {110, 70, 140, 74, 120}},
        {"CIRCLE 100,100,50,50\r\n", {100, 100, 150, 150, 1976}},  // filled: as thick as its radius and more
        {"ELLIPSE 100,100,60,30,30\r\n", {100, 100, 160, 130, 1420}},
        {"TEXT 10,20,\"1\",0,1,1,\"  \"\r\nREVERSE 10,20,16,12\r\n", {10, 20, 26, 32, 16 * 12}},  // two cells
        {"TEXT 10,20,\"4\",0,2,3,\" \"\r\nREVERSE 10,20,48,96\r\n", {10, 20, 58, 116, 48 * 96}},  // 24 x 32 times 2 x 3
        {"TEXT 100,20,\"1\",90,1,1,\"  \"\r\nREVERSE 88,20,12,16\r\n", {88, 20, 100, 36, 12 * 16}},
        {"TEXT 100,50,\"1\",180,1,1,\"  \"\r\nREVERSE 84,38,16,12\r\n", {84, 38, 100, 50, 16 * 12}},
        {"TEXT 100,20,\"1\",0,1,1,3,\"  \"\r\nREVERSE 84,20,16,12\r\n", {84, 20, 100, 32, 16 * 12}},  // right aligned
    };
    for (const Case& c : cases) {
        const PrintedLabel label = One(Language::Tspl, Tspl(c.commands));
        EXPECT_EQ(label.dots.Across(), 400);  // 50 mm at 8 dots a millimetre
        EXPECT_EQ(label.dots.Down(), 300);
        EXPECT_EQ(InkBox(label.dots), c.ink) << c.commands;
        EXPECT_EQ(label.skipped, 0u) << c.commands;
    }
}

TEST(TsplLabels, BitmapPrintsItsZeroBitsBlackInEachMode) {
    const std::string rows = std::string("\x0F\xFF\xFF\x00", 4);
    struct Case {
        int mode;
        std::string bits;
    };
    // Under a bar across the bitmap's first eight dots: overwrite, OR, XOR.
    const Case cases[] = {
        {0, "####............/........########/"},
        {1, "########......../################/"},
        {2, "....####......../################/"},
    };
    for (const Case& c : cases) {
        const PrintedLabel label = One(Language::Tspl, Tspl("BAR 20,30,8,2\r\nBITMAP 20,30,2,2," + std::to_string(c.mode) +
                                                            "," + rows + "\r\n"));
        EXPECT_EQ(Bits(label.dots, 20, 30, 16, 2), c.bits) << c.mode;
        EXPECT_EQ(label.skipped, 0u);
    }
}

TEST(TsplLabels, SizeInEveryUnitDirectionAndCopies) {
    struct Case {
        std::string size;
        std::int64_t across, down;
    };
    const Case sizes[] = {{"SIZE 4,2.5", 812, 508}, {"SIZE 100 mm, 50 mm", 799, 400}, {"size 640 dot,480 dot", 640, 480}};
    for (const Case& c : sizes) {
        const PrintedLabel label = One(Language::Tspl, c.size + "\r\nCLS\r\nPRINT 1\r\n");
        EXPECT_EQ(label.dots.Across(), c.across) << c.size;
        EXPECT_EQ(label.dots.Down(), c.down) << c.size;
    }
    EXPECT_EQ(InkBox(One(Language::Tspl, Tspl("DIRECTION 1\r\nBAR 10,20,30,4\r\n")).dots), (Box{360, 276, 390, 280, 120}));
    EXPECT_EQ(InkBox(One(Language::Tspl, Tspl("DIRECTION 0,1\r\nBAR 10,20,30,4\r\n")).dots), (Box{360, 20, 390, 24, 120}));
    // A width not a whole number of bytes, turned, mirrored, and both (upside down only).
    const std::string odd = "SIZE 403 dot,300 dot\r\nCLS\r\nBAR 10,20,30,4\r\nBAR 0,0,1,1\r\n";
    EXPECT_EQ(Bits(One(Language::Tspl, odd + "DIRECTION 1\r\nPRINT 1\r\n").dots, 363, 276, 40, 1),
              std::string(30, '#') + std::string(10, '.') + "/");
    EXPECT_TRUE(One(Language::Tspl, odd + "DIRECTION 1\r\nPRINT 1\r\n").dots.At(402, 299));
    EXPECT_EQ(InkBox(One(Language::Tspl, odd + "DIRECTION 0,1\r\nPRINT 1\r\n").dots), (Box{363, 0, 403, 24, 121}));
    EXPECT_EQ(InkBox(One(Language::Tspl, odd + "DIRECTION 1,1\r\nPRINT 1\r\n").dots), (Box{0, 276, 40, 300, 121}));
    const std::vector<PrintedLabel> labels = Print(Language::Tspl, Tspl("BAR 0,0,5,5\r\nPRINT 2,3\r\n"));
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].copies, 6);
    EXPECT_EQ(labels[1].copies, 1);  // the buffer printed again
    TsplPrinter many;
    many.Feed(Tspl("PRINT 5000\r\n"));
    const std::vector<PrintedLabel> bounded = many.TakeLabels();
    ASSERT_EQ(bounded.size(), 2u);
    EXPECT_EQ(bounded[0].copies, int(LineMaxCopies));
    EXPECT_NE(many.TakeNotices().at(0).find("copies"), std::string::npos);
}

TEST(TsplLabels, CodesDrawAtTheirModuleSizes) {
    EXPECT_EQ(InkBox(One(Language::Tspl, Tspl("QRCODE 50,50,L,4,A,0,\"1\"\r\n")).dots).right - 50, 21 * 4);
    const Box bars = InkBox(One(Language::Tspl, Tspl("BARCODE 10,10,\"39\",60,0,0,2,5,\"ABC\"\r\n")).dots);
    EXPECT_EQ(bars.bottom, 70);
    EXPECT_EQ(bars.left, 10);
    const Box turned = InkBox(One(Language::Tspl, Tspl("BARCODE 200,10,\"39\",60,0,90,2,5,\"ABC\"\r\n")).dots);
    EXPECT_EQ(turned.left, 140);  // turned about its start: the bars left of it
    EXPECT_EQ(turned.right, 200);
    // Data Matrix "DM" is 10 x 10 modules: the largest that fit 100 x 100 dots are 10 dots.
    EXPECT_EQ(InkBox(One(Language::Tspl, Tspl("DMATRIX 20,20,100,100,\"DM\"\r\n")).dots).bottom, 120);
    EXPECT_EQ(InkBox(One(Language::Tspl, Tspl("DMATRIX 20,20,100,100,x3,\"DM\"\r\n")).dots).bottom, 50);
    EXPECT_GT(InkBox(One(Language::Tspl, Tspl("PDF417 20,20,300,200,0,E2,W2,\"PDF\"\r\n")).dots).count, 0);
}

TEST(TsplReader, ImmediateCommandsSplitAndMalformedOnes) {
    // ESC ! ? inside a line is no part of it.
    const PrintedLabel label = One(Language::Tspl, Tspl("BAR 10,\x1b!?20,30,4\r\n"));
    EXPECT_EQ(InkBox(label.dots), (Box{10, 20, 40, 24, 120}));
    struct Case {
        std::string bad;
        std::string said;
    };
    const Case cases[] = {
        {"FROBNICATE 1\r\n", "unknown command"},
        {"TEXT 10,10,\"9\",0,1,1,\"x\"\r\n", "its font \"9\""},
        {"TEXT 10,10,\"1\",45,1,1,\"x\"\r\n", "its rotation"},
        {"BARCODE 10,10,\"XX\",60,0,0,2,5,\"1\"\r\n", "its type \"XX\""},
        {"QRCODE 10,10,Z,4,A,0,\"1\"\r\n", "error level"},
        {"BITMAP 0,0,9999,9999,0,\r\n", "not given"},
        {"BOX 10,10,10,30,2\r\n", "no area"},
        {"SIZE 4 parsecs,2\r\n", "two lengths"},
        {"DOWNLOAD \"A.BAS\"\r\n", "not kept"},
    };
    for (const Case& c : cases) {
        TsplPrinter printer;
        printer.Feed(Tspl(c.bad + "BAR 0,0,5,5\r\n"));
        printer.EndOfStream();
        const std::vector<PrintedLabel> labels = printer.TakeLabels();
        ASSERT_EQ(labels.size(), 1u) << c.bad;
        EXPECT_EQ(labels[0].skipped, 1u) << c.bad;
        EXPECT_EQ(InkBox(labels[0].dots), (Box{0, 0, 5, 5, 25})) << c.bad;
        const std::vector<std::string> notices = printer.TakeNotices();
        ASSERT_EQ(notices.size(), 1u) << c.bad;
        EXPECT_NE(notices[0].find(c.said), std::string::npos) << notices[0];
    }
    // A connection ending inside ESC ! ends the line it stood in, as any end does.
    TsplPrinter cut;
    cut.Feed(Tspl("") + "BAR 10,10,5,5\x1b!");
    cut.EndOfConnection();
    cut.Feed("PRINT 1\r\n");
    const std::vector<PrintedLabel> printed = cut.TakeLabels();
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(InkBox(printed[1].dots), (Box{10, 10, 15, 15, 25}));
    // A job split anywhere gives the same label.
    const std::string job = Tspl("TEXT 10,20,\"2\",0,1,1,\"a, \\[\"]b\\[\"]\"\r\nBITMAP 40,60,2,2,1," +
                                 std::string("\x0F\r\n\x00", 4) + "\r\n\x1b!?QRCODE 100,100,M,3,A,0,\"q\"\r\n");
    const std::vector<PrintedLabel> whole = Print(Language::Tspl, job);
    ASSERT_EQ(whole.size(), 1u);
    for (std::size_t step : {1u, 2u, 5u}) {
        TsplPrinter printer;
        for (std::size_t at = 0; at < job.size(); at += step) printer.Feed(job.substr(at, step));
        printer.EndOfStream();
        const std::vector<PrintedLabel> split = printer.TakeLabels();
        ASSERT_EQ(split.size(), 1u) << step;
        EXPECT_EQ(Bits(split[0].dots, 0, 0, 400, 300), Bits(whole[0].dots, 0, 0, 400, 300)) << step;
        EXPECT_EQ(printer.Skipped(), 0u) << step;
    }
}

// ---------------------------------------------------------------- both

TEST(LineLabels, TheLayoutPicksThePrinterAndItsAnswers) {
    for (const auto& [layout, language] : {std::pair{Layout::Epl, Language::Epl}, std::pair{Layout::Tspl, Language::Tspl}}) {
        const Geometry g = LabelGeometry(300, 600, 1, layout);
        EXPECT_EQ(g.layout, layout);
        EXPECT_TRUE(IsLabelLayout(g.layout));
        std::unique_ptr<LabelPrinter> printer = MakeLabelPrinter(g);
        printer->Feed(language == Language::Epl ? "N\nLO0,0,5,5\nP1\n" : "CLS\nBAR 0,0,5,5\nPRINT 1\n");
        const std::vector<PrintedLabel> labels = printer->TakeLabels();
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0].dots.Across(), 600);  // WIDTH until the job gives one
        EXPECT_EQ(labels[0].dots.Down(), 1800);   // 6 inches at 300 dpi
        EXPECT_EQ(printer->Dpi(), 300);
    }
    // TSPL's ESC ! ? is answered by its status byte, split anywhere; EPL2 asks nothing and
    // a receipt printer's request inside its graphic data is not answered.
    StatusAnswers tspl(AnswerLanguageOf(LabelGeometry(203, 0, 1, Layout::Tspl)));
    const std::string request = "CLS\r\n\x1b!?\x1b!\x1b!?";
    std::string answered;
    for (const char c : request) answered += tspl.Take(reinterpret_cast<const std::uint8_t*>(&c), 1);
    EXPECT_EQ(answered, std::string("\0\0", 2));
    StatusAnswers epl(AnswerLanguageOf(LabelGeometry(203, 0, 1, Layout::Epl)));
    const std::string gw = "GW0,0,3,1\n\x10\x04\x01\n~HS\n";
    EXPECT_EQ(epl.Take(reinterpret_cast<const std::uint8_t*>(gw.data()), gw.size()), "");
}

}  // namespace
