// The label printer: short ZPL jobs and the dots they must give, where a
// box or a graphic makes each expectation a rectangle or a few bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/png.h"
#include "printer/label_picture.h"
#include "printer/labels.h"
#include "printer/status_answers.h"
#include "printer/zpl.h"
#include "printer/zpl_graphics.h"
#include "printer/zpl_reader.h"

namespace {

std::vector<PrintedLabel> Print(const std::string& job, int dpi = 203) {
    ZplPrinter printer(dpi);
    printer.Feed(job);
    printer.EndOfStream();
    return printer.TakeLabels();
}

PrintedLabel One(const std::string& job, int dpi = 203) {
    std::vector<PrintedLabel> labels = Print(job, dpi);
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

TEST(ZplLabels, SizeFollowsThePrinterResolutionAndPwLl) {
    struct Case {
        std::string job;
        int dpi;
        std::int64_t width, height;
    } cases[] = {
        {"^XA^XZ", 203, 812, 1218},           // 4 x 6 inches
        {"^XA^XZ", 300, 1200, 1800},
        {"^XA^XZ", 600, 2400, 3600},
        {"^XA^PW400^LL300^XZ", 203, 400, 300},
        {"^XA^PW8192^LL32000^XZ", 203, 8192, 32000},  // the largest label
    };
    for (const Case& c : cases) {
        const PrintedLabel label = One(c.job, c.dpi);
        EXPECT_EQ(label.dots.Across(), c.width) << c.job;
        EXPECT_EQ(label.dots.Down(), c.height) << c.job;
    }
}

TEST(ZplLabels, BoxesStandWhereTheHomeShiftsAndTurnsPutThem) {
    struct Case {
        std::string job;
        Box ink;
    } cases[] = {
        {"^XA^PW200^LL100^FO10,20^GB30,40,30^FS^XZ", {10, 20, 40, 60, 1200}},
        {"^XA^PW200^LL100^LH5,6^FO10,20^GB30,40,30^FS^XZ", {15, 26, 45, 66, 1200}},
        {"^XA^PW200^LL100^LS4^FO10,20^GB30,40,30^FS^XZ", {6, 20, 36, 60, 1200}},
        {"^XA^PW200^LL100^LT7^FO10,20^GB30,40,30^FS^XZ", {10, 27, 40, 67, 1200}},
        {"^XA^PW200^LL100^POI^FO10,20^GB30,40,30^FS^XZ", {160, 40, 190, 80, 1200}},
        {"^XA^PW200^LL100^PMY^FO10,20^GB30,40,30^FS^XZ", {160, 20, 190, 60, 1200}},
        // A frame 2 dots thick: its outline less its inside.
        {"^XA^PW200^LL100^FO0,0^GB10,10,2^FS^XZ", {0, 0, 10, 10, 100 - 36}},
        // ^FT places a box by its bottom.
        {"^XA^PW200^LL100^FT10,60^GB30,40,30^FS^XZ", {10, 20, 40, 60, 1200}},
        // Clipped at the label's edges, however large it is declared.
        {"^XA^PW200^LL100^FO150,50^GB32000,32000,32000^FS^XZ", {150, 50, 200, 100, 2500}},
        // A white box clears, a reversed one inverts.
        {"^XA^PW200^LL100^FO0,0^GB20,20,20^FS^FO5,5^GB10,10,10,W^FS^XZ", {0, 0, 20, 20, 300}},
        {"^XA^PW200^LL100^FO0,0^GB20,20,20^FS^FO10,0^FR^GB20,20,20^FS^XZ", {0, 0, 30, 20, 400}},
        {"^XA^PW200^LL100^LRY^FO0,0^GB20,20,20^FS^FO10,0^GB20,20,20^FS^XZ", {0, 0, 30, 20, 400}},
    };
    for (const Case& c : cases) EXPECT_EQ(InkBox(One(c.job).dots), c.ink) << c.job;
}

// ^MU: later measures in dots, inches or millimetres, and a format made for
// another resolution converted.
TEST(ZplLabels, UnitsOfMeasure) {
    struct Case {
        std::string job;
        int dpi;
        Box ink;
    } cases[] = {
        // The manual's three forms of one box on an 8 dots a millimetre printer (clipped at 812).
        {"^XA^MUd^FO100,100^GB1024,128,128^FS^XZ", 203, {100, 100, 812, 228, 712 * 128}},
        {"^XA^MUm^FO12.5,12.5^GB128,16,16^FS^XZ", 203, {100, 100, 812, 228, 712 * 128}},
        {"^XA^MUi^FO.493,.493^GB5.044,.631,.631^FS^XZ", 203, {100, 100, 812, 228, 712 * 128}},
        {"^XA^MUm^FO10,10^GB20,5,5^FS^XZ", 300, {120, 120, 360, 180, 240 * 60}},   // 12 dots a millimetre
        {"^XA^MUi^FO1,1^GB1,0.5,0.5^FS^XZ", 600, {600, 600, 1200, 900, 600 * 300}},
        {"^XA^MUd,200,300^FO100,100^GB100,50,50^FS^XZ", 203, {150, 150, 300, 225, 150 * 75}},
        {"^XA^MUd,200,300^MUd,200,200^FO100,100^GB100,50,50^FS^XZ", 203, {100, 100, 200, 150, 100 * 50}},
        {"^XA^MUi^FO0,0^MUd^FO10,10^GB5,5,5^FS^XZ", 203, {10, 10, 15, 15, 25}},   // the later field in dots again
        {"^XA^MUi^PW1^LL0.5^FO0.9,0.4^GB1,1,1^FS^XZ", 203, {183, 81, 203, 102, 20 * 21}},  // the label too, clipped
    };
    for (const Case& c : cases) EXPECT_EQ(InkBox(One(c.job, c.dpi).dots), c.ink) << c.job;
    const PrintedLabel inches = One("^XA^MUi^PW2^LL1.5^XZ");
    EXPECT_EQ(inches.dots.Across(), 406);
    EXPECT_EQ(inches.dots.Down(), 305);
    // The units carry on to the next label, as the printer's other settings.
    const std::vector<PrintedLabel> two = Print("^XA^MUm^XZ^XA^FO1,1^GB2,2,2^FS^XZ");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(InkBox(two[1].dots), (Box{8, 8, 24, 24, 256}));
    for (const char* bad : {"^MUX", "^MUd,100,300", "^MUd,200,900"}) {
        const PrintedLabel label = One(std::string("^XA") + bad + "^FO10,10^GB5,5,5^FS^XZ");
        EXPECT_EQ(label.skipped, 1u) << bad;
        EXPECT_EQ(InkBox(label.dots), (Box{10, 10, 15, 15, 25})) << bad;  // the units unchanged
    }
    EXPECT_EQ(One("^XA^MUm^FOx,1^GB5,5,5^FS^XZ").skipped, 1u);
}

TEST(ZplLabels, SettingsCarryOnToTheNextLabel) {
    const std::vector<PrintedLabel> labels = Print("^XA^PW200^LL100^LH5,6^POI^XZ^XA^FO10,20^GB30,40,30^FS^XZ");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[1].dots.Across(), 200);
    EXPECT_EQ(InkBox(labels[1].dots), (Box{155, 34, 185, 74, 1200}));
}

TEST(ZplLabels, RoundedCornersCircleEllipseAndDiagonal) {
    const PrintedLabel square = One("^XA^PW100^LL100^FO0,0^GB80,80,80,B,0^FS^XZ");
    const PrintedLabel rounded = One("^XA^PW100^LL100^FO0,0^GB80,80,80,B,8^FS^XZ");
    EXPECT_EQ(InkBox(rounded.dots).right, 80);
    EXPECT_FALSE(rounded.dots.At(0, 0));  // the corner is cut
    EXPECT_TRUE(rounded.dots.At(40, 40));
    // Rounding 8 makes a circle of diameter 80: about pi/4 of the square.
    EXPECT_NEAR(double(InkBox(rounded.dots).count) / double(InkBox(square.dots).count), 3.14159 / 4, 0.02);
    const PrintedLabel circle = One("^XA^PW100^LL100^FO0,0^GC60,30^FS^XZ");  // filled: 30 reaches the middle
    EXPECT_NEAR(double(InkBox(circle.dots).count), 3.14159 * 30 * 30, 3.14159 * 30 * 30 * 0.03);
    const PrintedLabel ring = One("^XA^PW100^LL100^FO0,0^GE60,40,3^FS^XZ");
    EXPECT_EQ(InkBox(ring.dots).right, 60);
    EXPECT_EQ(InkBox(ring.dots).bottom, 40);
    EXPECT_FALSE(ring.dots.At(30, 20));
    const PrintedLabel rising = One("^XA^PW100^LL100^FO0,0^GD50,50,3,B,R^FS^XZ");
    EXPECT_TRUE(rising.dots.At(48, 0));  // from the bottom left to the top right
    EXPECT_TRUE(rising.dots.At(1, 49));
    const PrintedLabel falling = One("^XA^PW100^LL100^FO0,0^GD50,50,3,B,L^FS^XZ");
    EXPECT_TRUE(falling.dots.At(1, 0));
    EXPECT_TRUE(falling.dots.At(48, 49));
}

// One graphic, 16 x 3 dots: F0 0F / AA 55 / 81 7E, in every form.
const std::string GraphicRows = "####........####/#.#.#.#..#.#.#.#/#......#.######./";
TEST(ZplGraphics, EveryFormOfGfGivesTheSameDots) {
    const std::string b64 = "8A+qVYF+";  // the bytes in base64
    const std::string z64 = "eJz7wL8qtLEOAAsYAv4=";
    const std::string forms[] = {
        "^GFA,6,6,2,F00FAA55817E",
        "^GFA,6,6,2,F00F\nAA55\r\n817E",             // line ends are no part of it
        "^GFA,6,6,2,:B64:" + b64 + ":DC68",
        "^GFA,6,6,2,:Z64:" + z64 + ":ACB8",
        "^GFA,6,6,2,:Z64:" + z64 + ":acb8",
        "^GFB,6,6,2," + std::string("\xF0\x0F\xAA\x55\x81\x7E", 6),
        "^GFC,6,6,2," + std::string("\xF0\x0F\xAA\x55\x81\x7E", 6),
    };
    for (const std::string& form : forms) {
        const PrintedLabel label = One("^XA^PW40^LL10^FO3,2" + form + "^FS^XZ");
        EXPECT_EQ(Bits(label.dots, 3, 2, 16, 3), GraphicRows) << form;
        EXPECT_EQ(InkBox(label.dots).count, 6 * 4) << form;
        EXPECT_EQ(label.skipped, 0u) << form;
    }
}

TEST(ZplGraphics, HexadecimalCompression) {
    struct Case {
        std::string data;
        std::string rows;  // 2 bytes a row, 3 rows
    } cases[] = {
        {"IFIF0000FF00", "################/########......../........########/"},  // I: the digit 3 times
        {"gF", "################/################/################/"},  // g: 20 times, cut at the graphic's end
        {"FF,0F!", "########......../....############/................/"},  // ',' the rest white, '!' black
        {"FFFF:00FF", "################/################/........########/"},  // ':' the row above again
        {"MF", "################/############..../................/"},     // M = 7 times
        {"hF", "################/################/################/"},     // h = 40, more than enough
        {"GF", "####............/................/................/"},     // G = once
        {"gGF", "################/################/################/"},    // g + G = 21 times
    };
    for (const Case& c : cases) {
        const PrintedLabel label = One("^XA^PW40^LL10^FO0,0^GFA,6,6,2," + c.data + "^FS^XZ");
        EXPECT_EQ(Bits(label.dots, 0, 0, 16, 3), c.rows) << c.data;
    }
}

// ^GFC's data made of the compressed hexadecimal text is that text, whatever
// its byte count says (generators give the text's length, the graphic's
// bytes, or less); binary C data, prefix bytes and all, is read by its count.
TEST(ZplGraphics, FormCTakesTheCompressedHexadecimalText) {
    const std::string texts[] = {"IFIF0000FF00", "gF", "FF,0F!", "FFFF:00FF", "MF", "gGF", "F00F\r\nAA55\r\n817E"};
    for (const std::string& text : texts) {
        const std::string want = Bits(One("^XA^PW40^LL10^FO0,0^GFA,6,6,2," + text + "^FS^XZ").dots, 0, 0, 16, 3);
        for (const std::string& count : {std::to_string(text.size()), std::string("1"), std::string("6"), std::string("9999")}) {
            const std::string job = "^XA^PW40^LL10^FO0,0^GFC," + count + ",6,2," + text + "^FS^FO30,0^GB4,4,4^FS^XZ";
            const PrintedLabel label = One(job);
            EXPECT_EQ(Bits(label.dots, 0, 0, 16, 3), want) << job;
            EXPECT_TRUE(label.dots.At(31, 1)) << "the commands after it draw: " << job;
            EXPECT_EQ(label.skipped, 0u) << job;
        }
    }
    // Binary C data whose prefix bytes follow a byte of no text are data.
    const PrintedLabel binary = One("^XA^PW40^LL10^FO0,0^GFC,6,6,2," + std::string("\xF0^\xAA~\x81\x7E", 6) + "^FS^XZ");
    EXPECT_EQ(Bits(binary.dots, 0, 0, 16, 3), Bits(One("^XA^PW40^LL10^FO0,0^GFA,6,6,2,F05EAA7E817E^FS^XZ").dots, 0, 0, 16, 3));
    // Split anywhere, the text form gives the same label.
    const std::string job = "^XA^PW40^LL10^FO0,0^GFC,3,6,2,FF,0F!^FS^FO30,0^GB4,4,4^FS^XZ";
    const std::string whole = Bits(One(job).dots, 0, 0, 40, 10);
    for (std::size_t cut = 1; cut < job.size(); ++cut) {
        ZplPrinter printer;
        printer.Feed(job.substr(0, cut));
        printer.Feed(job.substr(cut));
        const std::vector<PrintedLabel> labels = printer.TakeLabels();
        ASSERT_EQ(labels.size(), 1u) << cut;
        EXPECT_EQ(Bits(labels[0].dots, 0, 0, 40, 10), whole) << cut;
    }
}

TEST(ZplGraphics, CrcOfZ64AndB64) {
    EXPECT_EQ(zpl::Crc16("8A+qVYF+"), 0xDC68);
    EXPECT_EQ(zpl::Crc16("123456789"), 0x31C3);  // CRC-16/XMODEM's check value
}

TEST(ZplGraphics, StoredGraphicsLastAcrossJobsUntilDeleted) {
    ZplPrinter printer;
    printer.Feed("~DGR:LOGO.GRF,6,2,F00FAA55817E");
    printer.Feed("^XA^PW40^LL10^FO1,1^XGR:LOGO.GRF,1,1^FS^XZ");
    printer.EndOfConnection();
    printer.Feed("^XA^PW40^LL10^FO0,0^XGLOGO,2,1^FS^XZ");  // R: and .GRF are the defaults; twice as wide
    printer.Feed("^XA^IDR:LO*.GRF^FS^XZ^XA^FO0,0^XGR:LOGO.GRF^FS^XZ");
    printer.EndOfStream();
    const std::vector<PrintedLabel> labels = printer.TakeLabels();
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(Bits(labels[0].dots, 1, 1, 16, 3), GraphicRows);
    EXPECT_EQ(InkBox(labels[1].dots), (Box{0, 0, 32, 3, 48}));
    EXPECT_EQ(InkBox(labels[3].dots), Box{});  // deleted
    EXPECT_EQ(labels[3].skipped, 1u);
}

std::string HexOf(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) out += digits[static_cast<unsigned char>(c) >> 4], out += digits[c & 15];
    return out;
}

// ~DY stores graphics (GRF in every form, PNGs in hexadecimal or binary) for
// ^XG and ^IM; what it cannot use is skipped and said.
TEST(ZplGraphics, DownloadedObjects) {
    // A PNG of a label with a box: the box's dots again where ^XG puts it.
    const PrintedLabel boxed = One("^XA^PW40^LL20^FO3,4^GB10,6,2^FS^XZ");
    const std::string png = PixelBufferToPng(LabelPicture(boxed, LabelGeometry(203)));
    ASSERT_FALSE(png.empty());
    const std::string expectBox = Bits(boxed.dots, 0, 0, 40, 20);
    struct Case {
        std::string download, print;
        std::string rows;  // 16 x 3 at (1, 1), or the box's 40 x 20 at (0, 0)
    } cases[] = {
        {"~DYR:LOGO,A,G,6,2,F00FAA55817E", "^XGR:LOGO.GRF", GraphicRows},
        {"~DYLOGO,B,G,6,2," + std::string("\xF0\x0F\xAA\x55\x81\x7E", 6), "^XGLOGO", GraphicRows},
        {"~DYR:LOGO,B,G,6,2," + std::string("\xF0^\xAA~\x81\x7E", 6), "^XGLOGO", "####.....#.####./#.#.#.#..######./#......#.######./"},
        {"~DYE:LOGO,C,G,6,2,F00FAA55817E", "^IME:LOGO.GRF", GraphicRows},
        {"~DYR:PIC,P,P," + std::to_string(png.size()) + ",," + HexOf(png), "^XGR:PIC.PNG", expectBox},
        {"~DYR:PIC,A,P," + std::to_string(png.size()) + ",," + HexOf(png), "^IMR:PIC.PNG", expectBox},
        {"~DYR:PIC,B,P," + std::to_string(png.size()) + ",," + png, "^XGR:PIC.PNG", expectBox},
    };
    for (const Case& c : cases) {
        const bool box = c.rows == expectBox;
        ZplPrinter printer;
        printer.Feed(c.download + "^XA^PW40^LL20^FO" + (box ? "0,0" : "1,1") + c.print + "^FS^XZ");
        const std::vector<PrintedLabel> labels = printer.TakeLabels();
        ASSERT_EQ(labels.size(), 1u) << c.download.substr(0, 20);
        EXPECT_EQ(labels[0].skipped, 0u) << c.download.substr(0, 20);
        EXPECT_EQ(box ? Bits(labels[0].dots, 0, 0, 40, 20) : Bits(labels[0].dots, 1, 1, 16, 3), c.rows) << c.download.substr(0, 20);
    }
    struct Bad {
        std::string download;
        const char* said;
    } bad[] = {
        {"~DYR:X,Q,G,6,2,F00F", "form"},
        {"~DYR:X,A,G,6,0,F00F", "bytes a row"},
        {"~DYR:X,A,G,0,2,F00F", "size"},
        {"~DYR:X,A,Z,6,2,F00F", "object"},
        {"~DYR:X,P,P,4,,00112233", "not a PNG"},
        {"~DYR:X,C,P,4,,00112233", "not C"},
        {"~DYR:X,A,G,2,4,F00F", "rows are longer"},
    };
    for (const Bad& b : bad) {
        ZplPrinter printer;
        printer.Feed(b.download + "^XA^PW40^LL20^FO30,10^GB4,4,4^FS^XZ");
        const std::vector<PrintedLabel> labels = printer.TakeLabels();
        ASSERT_EQ(labels.size(), 1u) << b.download;
        EXPECT_TRUE(labels[0].dots.At(31, 11)) << b.download;
        EXPECT_EQ(printer.Skipped(), 1u) << b.download;
        const std::vector<std::string> notices = printer.TakeNotices();
        ASSERT_FALSE(notices.empty()) << b.download;
        EXPECT_NE(notices.back().find(b.said), std::string::npos) << b.download << ": " << notices.back();
    }
}

TEST(ZplFormats, RecalledFormatTakesItsFieldNumbers) {
    ZplPrinter printer;
    printer.Feed("^XA^DFR:SHIP.ZPL^FS^PW100^LL50^FO0,0^FN1^GB10,10,10^FS^FO20,0^FN2^FDx^GB5,5,5^FS^XZ");
    printer.Feed("^XA^XFR:SHIP.ZPL^FS^FN1^FDa^FS^XZ");
    printer.EndOfStream();
    const std::vector<PrintedLabel> labels = printer.TakeLabels();
    ASSERT_EQ(labels.size(), 1u);  // the ^DF label prints nothing
    EXPECT_EQ(labels[0].dots.Across(), 100);
    EXPECT_TRUE(labels[0].dots.At(0, 0));
    EXPECT_TRUE(labels[0].dots.At(20, 0));
}

TEST(ZplText, FieldDataFromEveryEncodingAndHexIsTheSameText) {
    const std::string jobs[] = {
        "^XA^PW300^LL60^CI28^FO0,0^A0N,40,40^FD\xC3\xA9t\xC3\xA9^FS^XZ",   // UTF-8
        "^XA^PW300^LL60^CI27^FO0,0^A0N,40,40^FD\xE9t\xE9^FS^XZ",           // code page 1252
        "^XA^PW300^LL60^CI0^FO0,0^A0N,40,40^FD\x82t\x82^FS^XZ",            // code page 850
        "^XA^PW300^LL60^CI28^FH^FO0,0^A0N,40,40^FD_C3_A9t_c3_a9^FS^XZ",    // ^FH escapes
        "^XA^PW300^LL60^CI28^FO0,0^FH#^A0N,40,40^FD#C3#A9t#C3#A9^FS^XZ",
    };
    const PrintedLabel first = One(jobs[0]);
    EXPECT_GT(InkBox(first.dots).count, 100);
    for (const std::string& job : jobs) EXPECT_EQ(Bits(One(job).dots, 0, 0, 300, 60), Bits(first.dots, 0, 0, 300, 60)) << job;
    EXPECT_NE(Bits(One("^XA^PW300^LL60^FO0,0^A0N,40,40^FDete^FS^XZ").dots, 0, 0, 300, 60), Bits(first.dots, 0, 0, 300, 60));
}

TEST(ZplText, TurnedFieldsAreTheNormalOneTurned) {
    const Box n = InkBox(One("^XA^PW400^LL400^FO100,100^A0N,40,30^FDAbc^FS^XZ").dots);
    const char* turned[] = {"R", "I", "B"};
    for (const char* o : turned) {
        const Box t = InkBox(One(std::string("^XA^PW400^LL400^FO100,100^A0") + o + ",40,30^FDAbc^FS^XZ").dots);
        const bool quarter = std::string(o) != "I";
        EXPECT_EQ(t.right - t.left, quarter ? n.bottom - n.top : n.right - n.left) << o;
        EXPECT_EQ(t.count, n.count) << o;
    }
    // ^FW sets the orientation for fields without their own.
    const Box fw = InkBox(One("^XA^PW400^LL400^FWR^FO100,100^A0,40,30^FDAbc^FS^XZ").dots);
    EXPECT_EQ(fw.right - fw.left, n.bottom - n.top);
}

// ^FT's point is where the baseline starts, whichever way the field turns:
// "HH" (nothing below its baseline) reads away from it, its ascent on the
// side the glyphs' tops face.
TEST(ZplText, TypesetFieldsTurnAboutTheirBaselinesStart) {
    struct Case {
        char orientation;
        Box ink;  // the count is not compared
    } cases[] = {
        {'N', {153, 125, 199, 150, 0}},  // to the right, ascent above
        {'R', {151, 153, 176, 199, 0}},  // downwards, ascent to the right
        {'I', {102, 151, 148, 176, 0}},  // to the left, ascent below
        {'B', {125, 102, 150, 148, 0}},  // upwards, ascent to the left
    };
    for (const Case& c : cases) {
        Box ink = InkBox(One(std::string("^XA^PW300^LL300^FT150,150^A0") + c.orientation + ",40,40^FDHH^FS^XZ").dots);
        ink.count = 0;
        EXPECT_EQ(ink, c.ink) << c.orientation;
    }
}

TEST(ZplText, BitmapFontsAtTheirMatrixTimesMagnification) {
    // Font D is 18 x 10 a character; ^AD,36,20 is twice that.
    const PrintedLabel one = One("^XA^PW400^LL100^FO0,0^ADN,18,10^FDHHHH^FS^XZ");
    const PrintedLabel two = One("^XA^PW400^LL100^FO0,0^ADN,36,20^FDHHHH^FS^XZ");
    EXPECT_LE(InkBox(one.dots).right, 40);
    EXPECT_GT(InkBox(one.dots).right, 30);
    EXPECT_LE(InkBox(one.dots).bottom, 18);
    EXPECT_LE(InkBox(two.dots).right, 80);
    EXPECT_GT(InkBox(two.dots).right, 60);
    EXPECT_GT(InkBox(two.dots).bottom, 18);
}

TEST(ZplText, TypesetFieldsStandOnTheirBaselineAndBlocksWrap) {
    // ^FT's y is the baseline: "H" has nothing below it, so its ink ends there.
    const Box ft = InkBox(One("^XA^PW400^LL200^FT50,100^A0N,50,50^FDH^FS^XZ").dots);
    EXPECT_EQ(ft.bottom, 100);
    EXPECT_GE(ft.left, 50);
    // A block 100 dots wide wraps five words over several lines, centred.
    const Box block = InkBox(One("^XA^PW400^LL300^FO0,0^FB100,5,0,C^A0N,30,30^FDaaa bbb ccc ddd eee^FS^XZ").dots);
    EXPECT_LE(block.right, 100);
    EXPECT_GT(block.bottom, 60);
    // Lines beyond the block's count print over its last line.
    const Box one = InkBox(One("^XA^PW400^LL300^FO0,0^FB100,1,0,L^A0N,30,30^FDaaa bbb ccc^FS^XZ").dots);
    EXPECT_LE(one.bottom, 30);
    // "\&" breaks the line.
    const Box lines = InkBox(One("^XA^PW400^LL300^FO0,0^FB300,3^A0N,30,30^FDaa\\&bb^FS^XZ").dots);
    EXPECT_GT(lines.bottom, 30);
}

// ^A@ names a font: the resident ones print as themselves, others in the
// scalable font, said.
TEST(ZplText, FontsByName) {
    const std::string scalable = Bits(One("^XA^PW300^LL60^FO0,0^A0N,40,30^FDAbc^FS^XZ").dots, 0, 0, 300, 60);
    const std::string bitmapD = Bits(One("^XA^PW300^LL60^FO0,0^ADN,36,20^FDAbc^FS^XZ").dots, 0, 0, 300, 60);
    struct Case {
        std::string font;
        const std::string& same;
        const char* said;  // nullptr: nothing said
    } cases[] = {
        {"^A@N,40,30,E:TT0003M_.TTF", scalable, nullptr},
        {"^A@N,40,30,Z:0.FNT", scalable, nullptr},
        {"^A@N,36,20,R:D.FNT", bitmapD, nullptr},
        {"^A@N,36,20,d.fnt", bitmapD, nullptr},
        {"^A@N,40,30,E:ARIAL.TTF", scalable, "the printer has no font E:ARIAL.TTF: printed in the scalable font"},
        {"^A@N,40,30,MYSTERY", scalable, "no font R:MYSTERY.FNT"},
    };
    for (const Case& c : cases) {
        ZplPrinter printer;
        printer.Feed("^XA^PW300^LL60^FO0,0" + c.font + "^FDAbc^FS^XZ");
        const std::vector<PrintedLabel> labels = printer.TakeLabels();
        ASSERT_EQ(labels.size(), 1u) << c.font;
        EXPECT_EQ(labels[0].skipped, 0u) << c.font;
        EXPECT_EQ(Bits(labels[0].dots, 0, 0, 300, 60), c.same) << c.font;
        const std::vector<std::string> notices = printer.TakeNotices();
        if (!c.said) {
            EXPECT_TRUE(notices.empty()) << c.font;
        } else {
            ASSERT_EQ(notices.size(), 1u) << c.font;
            EXPECT_NE(notices[0].find(c.said), std::string::npos) << c.font << ": " << notices[0];
        }
    }
    // A font downloaded by ~DY is known by name, and said to print in the scalable font.
    ZplPrinter printer;
    printer.Feed("~DYE:MINE,B,T,4,,abcd^XA^PW300^LL60^FO0,0^A@N,40,30,E:MINE.TTF^FDAbc^FS^XZ");
    const std::vector<PrintedLabel> labels = printer.TakeLabels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(Bits(labels[0].dots, 0, 0, 300, 60), scalable);
    const std::vector<std::string> notices = printer.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("the downloaded font E:MINE.TTF is printed in the scalable font"), std::string::npos) << notices[0];
}

// ^TB: a block its width wide and its height high; the lines that do not
// fit are cut (^FB prints them over its last line).
TEST(ZplText, TextBlocks) {
    const std::string words = "^FDaaa bbb ccc ddd eee fff^FS^XZ";
    const Box all = InkBox(One("^XA^PW400^LL300^FO0,0^A0N,30,30^TBN,100,300" + words).dots);
    const Box two = InkBox(One("^XA^PW400^LL300^FO0,0^A0N,30,30^TBN,100,60" + words).dots);
    const Box fb = InkBox(One("^XA^PW400^LL300^FO0,0^A0N,30,30^FB100,9999" + words).dots);
    EXPECT_EQ(all, fb);  // room for every line: as ^FB
    EXPECT_LE(all.right, 100);
    EXPECT_GT(all.bottom, 90);
    EXPECT_LE(two.bottom, 60);  // two lines of 30 dots
    EXPECT_GT(two.bottom, 30);
    EXPECT_LT(two.count, all.count);
    const Box fbTwo = InkBox(One("^XA^PW400^LL300^FO0,0^A0N,30,30^FB100,2" + words).dots);
    EXPECT_GT(fbTwo.count, two.count);  // ^FB prints the rest over its last line, ^TB cuts it
    // Turned as its orientation says.
    const Box turned = InkBox(One("^XA^PW400^LL300^FO100,0^A0N,30,30^TBR,100,60" + words).dots);
    EXPECT_EQ(turned.bottom - turned.top, two.right - two.left);
    EXPECT_EQ(One("^XA^PW400^LL300^FO0,0^TBN,,60" + words).skipped, 1u);  // no width
}

TEST(ZplBarcodes, ModuleWidthAndHeightOfBy) {
    const Box narrow = InkBox(One("^XA^PW800^LL300^BY1^FO0,0^BCN,50,N^FD12345678^FS^XZ").dots);
    const Box wide = InkBox(One("^XA^PW800^LL300^BY3^FO0,0^BCN,50,N^FD12345678^FS^XZ").dots);
    EXPECT_EQ(narrow.bottom, 50);
    EXPECT_EQ(wide.right, 3 * narrow.right);
    // The interpretation line below the bars.
    EXPECT_GT(InkBox(One("^XA^PW800^LL300^BY3^FO0,0^BCN,50,Y^FD12345678^FS^XZ").dots).bottom, 55);
}

TEST(ZplBarcodes, EveryCodeDrawsAndBadDataIsSkipped) {
    const char* codes[] = {
        "^BCN,50^FD>:AB>5123456",  "^B3N,N,50^FDCODE39", "^BAN,50^FDCODE93", "^B2N,50^FD1234567890",
        "^BEN,50^FD590123412345", "^B8N,50^FD1234567",   "^BUN,50^FD01234567890", "^B9N,50^FD0123456",
        "^BKN,N,50^FD12345",      "^BQN,2,4^FDMM,Ndigits123", "^BXN,5,200^FDdata", "^B7N,5,2^FDpdf",
        "^BON,3^FDaztec",         "^BD4^FDmaxicode",
    };
    for (const char* code : codes) {
        const PrintedLabel label = One(std::string("^XA^FO10,10") + code + "^FS^XZ");
        EXPECT_GT(InkBox(label.dots).count, 100) << code;
        EXPECT_EQ(label.skipped, 0u) << code;
        ASSERT_FALSE(label.drawn.empty()) << code;
        EXPECT_EQ(label.drawn.back().command, std::string(code).substr(0, 3)) << code;
    }
    // Mode D: GS1-128 from its application identifiers; data without them is skipped, and said.
    const PrintedLabel gs1 = One("^XA^FO10,10^BCN,50,Y,N,N,D^FD(01)09506000134352(17)201225^FS^XZ");
    EXPECT_EQ(gs1.skipped, 0u);
    EXPECT_GT(InkBox(gs1.dots).count, 1000);
    ZplPrinter plain;
    plain.Feed("^XA^FO10,10^BCN,50,Y,N,N,D^FDno identifiers^FS^XZ");
    EXPECT_EQ(plain.Skipped(), 1u);
    EXPECT_NE(plain.TakeNotices().back().find("application identifiers"), std::string::npos);
    const PrintedLabel bad = One("^XA^FO10,10^BEN,50^FDabc^FS^FO0,0^BUN^FD12^FS^FO0,0^B8^FDx^FS^XZ");
    EXPECT_EQ(bad.skipped, 0u);  // EAN and UPC pad what digits there are, as the printer does
    EXPECT_EQ(One("^XA^FO10,10^B2N,50^FDabc^FS^XZ").skipped, 1u);
}

// Two fields that must print the same bars: the mode under test and a
// form it must equal.
TEST(ZplBarcodes, Code128ModesUAndA) {
    struct Case {
        std::string field, same;
    } cases[] = {
        // U: FNC1, 19 digits and their mod 10 check digit: an SSCC's
        // (00)12345678901234567 and its check digit 5.
        {"^BCN,50,Y,N,N,U^FD0012345678901234567", "^BCN,50,Y,N,N,D^FD(00)123456789012345675"},
        {"^BCN,50,Y,N,N,U^FD001234567890123456799999", "^BCN,50,Y,N,N,D^FD(00)123456789012345675"},  // the rest dropped
        {"^BCN,50,Y,N,N,U^FD00-1234567890-1234567", "^BCN,50,Y,N,N,D^FD(00)123456789012345675"},    // digits only
        {"^BCN,50,Y,N,N,U^FD001234567890123", "^BCN,50,Y,N,N,D^FD(00)123456789012300001"},          // zeros on the right
        // A: every character is data, ">" too (mode N reads ">>" as one).
        {"^BCN,50,Y,N,N,A^FD>:AB>5", "^BCN,50^FD>>:AB>>5"},
        {"^BCN,50,Y,N,N,A^FDAB12345678cd", "^BCN,50^FDAB12345678cd"},
    };
    for (const Case& c : cases) {
        const PrintedLabel got = One("^XA^PW800^LL200^BY2^FO10,10" + c.field + "^FS^XZ");
        const PrintedLabel want = One("^XA^PW800^LL200^BY2^FO10,10" + c.same + "^FS^XZ");
        EXPECT_EQ(got.skipped, 0u) << c.field;
        EXPECT_GT(InkBox(got.dots).count, 1000) << c.field;
        EXPECT_EQ(Bits(got.dots, 0, 10, 800, 50), Bits(want.dots, 0, 10, 800, 50)) << c.field << " as " << c.same;
    }
    // Mode A's ">" is data: it does not print as mode N's reading of it.
    EXPECT_NE(Bits(One("^XA^PW800^LL200^FO10,10^BCN,50,N,N,N,A^FD>:AB^FS^XZ").dots, 0, 10, 800, 50),
              Bits(One("^XA^PW800^LL200^FO10,10^BCN,50,N,N,N,N^FD>:AB^FS^XZ").dots, 0, 10, 800, 50));
}

// MaxiCode modes 2 and 3 take the structured carrier message: service
// class, country and postal code, then the rest of the data.
TEST(ZplBarcodes, MaxiCodeStructuredCarrierMessage) {
    const std::string ups = "001840152382802[)>_1E01_1D961Z00004951_1DUPSN_1D_06X610_1D159_1D1234567_1D1/1_1D_1DY_1D634 ALPHA DR_1DPITTSBURGH_1DPA_1E_04";
    struct Case {
        std::string field;
        const char* said;  // nullptr: drawn
    } cases[] = {
        {"^BD2^FH^FD" + ups, nullptr},
        {"^BD^FH^FD" + ups, nullptr},  // mode 2 is the default
        {"^BD3^FD001276ABC123rest of it", nullptr},
        {"^BD3^FD276001W1A1AAtext", nullptr},
        {"^BD2^FD001840ABCDE1234rest", "9-digit postal code"},
        {"^BD2^FD0018401523", "9-digit postal code"},
        {"^BD3^FD001276abc123rest", "6-character postal code"},  // capitals only
        {"^BD3^FDX01276ABC123", "6-character postal code"},
        {"^BD7^FDdata", "parameters"},
    };
    for (const Case& c : cases) {
        ZplPrinter printer;
        printer.Feed("^XA^FO10,10" + c.field + "^FS^XZ");
        const std::vector<PrintedLabel> labels = printer.TakeLabels();
        ASSERT_EQ(labels.size(), 1u) << c.field;
        const std::vector<std::string> notices = printer.TakeNotices();
        if (!c.said) {
            EXPECT_EQ(labels[0].skipped, 0u) << c.field;
            EXPECT_GT(InkBox(labels[0].dots).count, 1000) << c.field;
        } else {
            EXPECT_EQ(labels[0].skipped, 1u) << c.field;
            ASSERT_FALSE(notices.empty()) << c.field;
            EXPECT_NE(notices.back().find(c.said), std::string::npos) << c.field << ": " << notices.back();
        }
    }
    // The primary message is in the symbol: mode 2 is not mode 4 of the same data.
    EXPECT_NE(Bits(One("^XA^FO10,10^BD2^FD001840152382802rest^FS^XZ").dots, 0, 0, 300, 300),
              Bits(One("^XA^FO10,10^BD4^FD001840152382802rest^FS^XZ").dots, 0, 0, 300, 300));
    EXPECT_NE(Bits(One("^XA^FO10,10^BD2^FD001840152382802rest^FS^XZ").dots, 0, 0, 300, 300),
              Bits(One("^XA^FO10,10^BD2^FD002840152382802rest^FS^XZ").dots, 0, 0, 300, 300));
}

// zint makes no QR model 1: it prints as model 2, said and counted, not skipped.
TEST(ZplBarcodes, QrModelOnePrintsAsModelTwoAndSaysSo) {
    ZplPrinter printer;
    printer.Feed("^XA^FO10,10^BQN,1,4^FDQA,model one^FS^XZ^XA^FO10,10^BQN,1,4^FDQA,again^FS^XZ");
    const std::vector<PrintedLabel> labels = printer.TakeLabels();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].skipped, 0u);
    EXPECT_EQ(Bits(labels[0].dots, 0, 0, 200, 200), Bits(One("^XA^FO10,10^BQN,2,4^FDQA,model one^FS^XZ").dots, 0, 0, 200, 200));
    const std::vector<std::string> notices = printer.TakeNotices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[0].find("^BQ at byte 11: QR model 1 is printed as model 2"), std::string::npos) << notices[0];
    EXPECT_NE(notices[1].find("(2 drawn otherwise so far)"), std::string::npos) << notices[1];
    ZplPrinter two;
    two.Feed("^XA^FO10,10^BQN,2,4^FDQA,model two^FS^XZ");
    EXPECT_TRUE(two.TakeNotices().empty());
}

TEST(ZplReader, AJobSplitAnywhereGivesTheSameLabels) {
    const std::string job =
        "^XA^PW300^LL200^FO10,10^A0N,30,30^FDSplit^FS^FO10,50^GB50,20,3^FS"
        "^FO100,50^GFB,6,6,2," + std::string("\xF0\x0F\xAA^\x81~", 6) + "^FS"
        "^FO150,50^GFA,6,6,2,:Z64:eJz7wL8qtLEOAAsYAv4=:ACB8^FS^BY2^FO10,100^BCN,40^FD123^FS^PQ3^XZ";
    const std::vector<PrintedLabel> whole = Print(job);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].copies, 3);
    EXPECT_EQ(whole[0].skipped, 0u);
    for (std::size_t cut = 1; cut < job.size(); ++cut) {
        ZplPrinter printer;
        printer.Feed(job.substr(0, cut));
        printer.Feed(job.substr(cut));
        const std::vector<PrintedLabel> labels = printer.TakeLabels();  // ^XZ acts as it comes
        ASSERT_EQ(labels.size(), 1u) << cut;
        ASSERT_EQ(Bits(labels[0].dots, 0, 0, 300, 200), Bits(whole[0].dots, 0, 0, 300, 200)) << cut;
    }
}

// As jszpl writes them: ^BX's escape character is a "~" among its
// parameters, not a command; ^AD without a size is font D at its matrix;
// a block of 1000 lines takes the room of the lines its text fills.
TEST(ZplReader, WhatGeneratorsWrite) {
    const PrintedLabel dm = One("^XA^FO10,10^BXN,10,200,,,~,1^FDDM-0042^FS^XZ");
    EXPECT_EQ(dm.skipped, 0u);
    EXPECT_GT(InkBox(dm.dots).count, 1000);
    const Box d = InkBox(One("^XA^FO0,0^AD,,,^FDHH^FS^XZ").dots);
    EXPECT_LE(d.right, 20);
    EXPECT_GE(d.right, 15);
    EXPECT_LE(d.bottom, 18);
    EXPECT_GE(d.bottom, 12);
    const PrintedLabel block = One("^XA^FO0,0^AD,,,^FB780,1000,0,L,0^FDHello World!^FS^XZ");
    EXPECT_EQ(block.skipped, 0u);
    EXPECT_LE(InkBox(block.dots).bottom, 18);
}

TEST(ZplReader, PrefixesChangedByCcAndCt) {
    const PrintedLabel label = One("^CC+~CT#+XA+PW100+LL100+FO0,0+GB10,10,10+FS+XZ");
    EXPECT_EQ(InkBox(label.dots), (Box{0, 0, 10, 10, 100}));
}

// What cannot be used is skipped to the next prefix and counted; the
// commands after it still draw.
TEST(ZplReader, RefusedAndMalformedCommands) {
    struct Case {
        std::string command;
        std::uint64_t skipped;
        const char* said;  // in the notice
    } cases[] = {
        {"^ZZ123", 1, "does not know it"},
        {"^FO-5,3", 1, "position"},
        {"^PW99999", 1, "width"},
        {"^LL0", 1, "length"},
        {"^BY11", 1, "module width"},
        {"^CI99", 1, "encoding"},
        {"^GB10,10,10,B,9", 1, "rounding"},
        {"^FO0,0^GFA,0,0,0,^FS", 1, "sizes"},
        {"^FO0,0^GFA,99999999,99999999,1,FF^FS", 1, "sizes"},
        {"^FO0,0^GFA,2,2,4,FFFF^FS", 1, "rows are longer"},
        {"^FO0,0^GFA,6,6,2,:Z64:eJz7wL8qtLEOAAsYAv4=:ACB9^FS", 1, "CRC does not match"},
        {"^FO0,0^GFA,6,6,2,:Z64:eJz7wL8qtLEOAAsYAv4=^FS", 1, "no CRC"},
        {"^FO0,0^GFA,6,6,2,:B64:8A+q*YF+:" + std::string("0000") + "^FS", 1, "CRC"},
        {"^FO0,0^GFA,2,2,1,:Z64:eJz7wL8qtLEOAAsYAv4=:ACB8^FS", 1, "inflated"},  // more than it declares
        {"^FO0,0^XGR:NONE.GRF^FS", 1, "not stored"},
        {"^FO0,0^A0N,32000,32000^FDtoo large for a field^FS", 1, "larger than a field"},
        {"^FO0,0^B2N,50^FDabc^FS", 1, "cannot encode"},
        {"^BCN,50,Y,N,N,X", 1, "parameters"},
        {"^XF^FS", 1, "not stored"},
        {"^XGNONE^FS^ZZ^YY", 3, "skipped so far"},
    };
    for (const Case& c : cases) {
        ZplPrinter printer;
        printer.Feed("^XA^PW100^LL100" + c.command + "^FO50,50^GB10,10,10^FS^XZ");
        const std::vector<PrintedLabel> labels = printer.TakeLabels();
        ASSERT_EQ(labels.size(), 1u) << c.command;
        EXPECT_EQ(labels[0].skipped, c.skipped) << c.command;
        EXPECT_EQ(printer.Skipped(), c.skipped) << c.command;
        EXPECT_TRUE(labels[0].dots.At(55, 55)) << c.command;
        const std::vector<std::string> notices = printer.TakeNotices();
        ASSERT_FALSE(notices.empty()) << c.command;
        EXPECT_NE(notices.back().find(c.said), std::string::npos) << c.command << ": " << notices.back();
    }
}

TEST(ZplReader, ACommandLongerThanThePrinterHoldsIsRefused) {
    ZplPrinter printer;
    printer.Feed("^XA^PW100^LL100^FD" + std::string(ZplCommandBytes + 10, 'x') + "^FO50,50^GB10,10,10^FS^XZ");
    const std::vector<PrintedLabel> labels = printer.TakeLabels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(printer.Skipped(), 1u);
    EXPECT_TRUE(labels[0].dots.At(55, 55));
    // Binary data declaring more than that is refused before it is read.
    ZplPrinter binary;
    binary.Feed("^XA^PW100^LL100^FO0,0^GFB,99999999,6,2,^FO50,50^GB10,10,10^FS^XZ");
    ASSERT_EQ(binary.TakeLabels().size(), 1u);
    EXPECT_EQ(binary.Skipped(), 1u);
}

TEST(ZplLabels, ALabelWithoutItsEndIsPrintedAndSaidToBe) {
    ZplPrinter printer;
    printer.Feed("^XA^PW100^LL100^FO0,0^GB10,10,10^FS");
    printer.EndOfConnection();  // a job over several connections goes on
    EXPECT_TRUE(printer.TakeLabels().empty());
    EXPECT_TRUE(printer.LabelOpen());
    EXPECT_TRUE(printer.OpenLabel().dots.At(5, 5));
    printer.EndOfStream();
    const std::vector<PrintedLabel> labels = printer.TakeLabels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_FALSE(labels[0].complete);
    const std::vector<std::string> notices = printer.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("had no ^XZ"), std::string::npos);
}

// The largest label, and a usual one at a large scale, have pictures of
// their first rows only, within the bound.
TEST(ZplLabels, PicturesAreBounded) {
    const PrintedLabel largest = One("^XA^PW8192^LL32000^FO0,0^GB8192,32000,10^FS^XZ");
    const Geometry one = LabelGeometry(203);
    EXPECT_EQ(LabelPictureRows(largest, one), LabelPictureBytes / (8192 * 4));
    EXPECT_LE(std::int64_t(LabelPicture(largest, one).size()), LabelPictureBytes + 64);
    const PrintedLabel usual = One("^XA^FO0,0^GB10,10,10^FS^XZ");
    EXPECT_EQ(LabelPictureRows(usual, LabelGeometry(203, 0, 4)), 1218);
    EXPECT_LT(LabelPictureRows(usual, LabelGeometry(203, 0, 16)), 1218);
    EXPECT_LE(std::int64_t(LabelPicture(usual, LabelGeometry(203, 0, 16)).size()), LabelPictureBytes + 64);
}

TEST(ZplLabels, CopiesAreBounded) {
    EXPECT_EQ(One("^XA^PQ5^XZ").copies, 5);
    EXPECT_EQ(One("^XA^PQ99999999^XZ").copies, ZplMaxCopies);
}

// ^SN: each copy of ^PQ (or each run of its replicates) is a label of its
// own, the field's last number advanced; the same as ^FD with that text.
TEST(ZplLabels, SerialNumbersAcrossCopies) {
    struct Case {
        std::string fields;  // a ^SN field (and others) ...
        std::string pq;
        std::vector<std::string> texts;  // ... print as these ^FD texts, one label each
        std::vector<int> copies;
    } cases[] = {
        {"^A0N,30,30^SN001,1,Y", "^PQ3", {"001", "002", "003"}, {1, 1, 1}},
        {"^A0N,30,30^SN010,-3,Y", "^PQ3", {"010", "007", "004"}, {1, 1, 1}},
        {"^A0N,30,30^SNBOX-0099,1,Y", "^PQ2", {"BOX-0099", "BOX-0100"}, {1, 1}},
        {"^A0N,30,30^SN99,1,Y", "^PQ2", {"99", "100"}, {1, 1}},
        {"^A0N,30,30^SN0099,1,N", "^PQ2", {"0099", "100"}, {1, 1}},    // no leading zeros added
        {"^A0N,30,30^SN7 OF 9,5,N", "^PQ2", {"7 OF 9", "7 OF 14"}, {1, 1}},  // the last number
        {"^A0N,30,30^SN1,1,Y", "^PQ5,0,2", {"1", "2", "3"}, {2, 2, 1}},  // two replicates of each
        {"^A0N,30,30^SN1,1,Y", "", {"1"}, {1}},
        {"^A0N,20,10^SNA9999999999999,1,Y", "^PQ2", {"A9999999999999", "A9000000000000"}, {1, 1}},  // 12 digits at most, then round
        {"^BCN,40,Y,N,N^SN12345,1,Y", "^PQ2", {"12345", "12346"}, {1, 1}},
    };
    for (const Case& c : cases) {
        const std::vector<PrintedLabel> labels = Print("^XA^PW300^LL100^FO10,10" + c.fields + "^FS^FO250,80^GB5,5,5^FS" + c.pq + "^XZ");
        ASSERT_EQ(labels.size(), c.texts.size()) << c.fields << c.pq;
        const std::string head = c.fields.substr(0, c.fields.find("^SN"));
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const PrintedLabel want = One("^XA^PW300^LL100^FO10,10" + head + "^FD" + c.texts[i] + "^FS^FO250,80^GB5,5,5^FS^XZ");
            EXPECT_EQ(Bits(labels[i].dots, 0, 0, 300, 100), Bits(want.dots, 0, 0, 300, 100)) << c.fields << " copy " << i;
            EXPECT_EQ(labels[i].copies, c.copies[i]) << c.fields << " copy " << i;
            EXPECT_EQ(labels[i].skipped, 0u);
        }
    }
    EXPECT_EQ(One("^XA^FO10,10^SN1,x,Y^FS^XZ").skipped, 1u);
    EXPECT_EQ(One("^XA^FO10,10^SN1,1,Q^FS^XZ").skipped, 1u);
}

TEST(ZplLabels, TheInspectorNamesTheCommandAndItsByte) {
    const std::string job = "^XA^PW300^LL100^FO0,0^GB20,20,20^FS^FO40,0^A0N,30^FDText^FS^BY2^FO100,0^BCN,40,N^FD1^FS^XZ";
    const PrintedLabel label = One(job);
    const LabelDrawn* box = LabelDotSource(label, 5, 5);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->command, "^GB");
    EXPECT_EQ(box->offset, job.find("^GB"));
    const LabelDrawn* bars = LabelDotSource(label, 100, 20);
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->command, "^BC");
    EXPECT_EQ(bars->offset, job.find("^BC"));
    bool text = false;
    for (std::int64_t x = 40; x < 100 && !text; ++x)
        for (std::int64_t y = 0; y < 30 && !text; ++y)
            if (const LabelDrawn* d = LabelDotSource(label, x, y)) text = d->command == "^FD" && d->offset == job.find("^FDText");
    EXPECT_TRUE(text);
    EXPECT_EQ(LabelDotSource(label, 250, 90), nullptr);  // no dot there
}

}  // namespace

namespace {

std::string Answers(StatusAnswers& answers, const std::string& bytes) {
    return answers.Take(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

const std::string HostStatus300 = "\x02" "030,0,0,1800,000,0,0,0,000,0,0,0\x03\r\n"
                                  "\x02" "001,0,0,0,0,2,6,0,00000000,1,000\x03\r\n"
                                  "\x02" "1234,0\x03\r\n";
const std::string PrinterStatus = "\x02\r\n"
                                  "  PRINTER STATUS                            \r\n"
                                  "   ERRORS:         0 00000000 00000000      \r\n"
                                  "   WARNINGS:       0 00000000 00000000      \r\n"
                                  "\x03\r\n";

TEST(ZplAnswers, TheLabelPrintersRequestsSplitAnywhere) {
    const AnswerLanguage zpl{AnswerLanguage::Kind::Zpl, 300};
    const std::string stream = "~HQES\r\n~HS^XA~hi^FD~H~HS^XZ\x10\x04\x01\x1Dr1~HQHA";
    const std::string expected = PrinterStatus + HostStatus300 + "\x02SERIALDOTS-300dpi,V1.0,12,8192KB\x03\r\n" +
                                 HostStatus300;
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        StatusAnswers answers(zpl);
        std::string got = Answers(answers, stream.substr(0, cut));
        got += Answers(answers, stream.substr(cut));
        ASSERT_EQ(got, expected) << cut;
    }
    // The receipt printer's requests are not the label printer's, nor the other way.
    StatusAnswers receipt;
    EXPECT_EQ(Answers(receipt, "~HS~HQES\x10\x04\x01"), "\x12");
}

}  // namespace

namespace {

// A label over two connections: the first ends inside its field data,
// which ends there (the next connection's bytes are not part of it); the
// label goes on with the second and is printed with its bytes.
TEST(ZplLabelRun, AJobOverTwoConnectionsIsOneLabelWithItsBytes) {
    LabelRun run(LabelGeometry(203, 100));
    std::vector<std::string> notices;
    const std::string first = "~DGR:A.GRF,2,1,FF80^XA^LL30^FO0,0^A0N,20,20^FDAB", second = "CD^FS^FO80,0^XGR:A.GRF^FS^XZ";
    run.connectionEnds.push_back({first.size(), "127.0.0.1:5000"});
    run.Feed(first + second.substr(0, 5), notices);  // both connections' bytes in one read
    EXPECT_TRUE(run.TakePrinted().empty());
    run.Feed(second.substr(5), notices);
    const std::vector<LabelRun::Printed> printed = run.TakePrinted();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].bytes, first + second) << "with the graphic stored before its ^XA";
    const PrintedLabel ab = One("^XA^PW100^LL30^FO0,0^A0N,20,20^FDAB^FS^FO80,0^GFA,2,2,1,FF80^FS^XZ");
    EXPECT_EQ(Bits(printed[0].label.dots, 0, 0, 100, 30), Bits(ab.dots, 0, 0, 100, 30));
    EXPECT_TRUE(notices.empty());
}

}  // namespace
