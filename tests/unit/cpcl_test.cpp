// The mobile label printer (CPCL): jobs made by this test's own packer, as
// the manual writes them, each command with the dots it must give (where it
// inks, and how much), and the faults it must skip and say.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "printer/cpcl.h"
#include "printer/label_printers.h"
#include "words/geometry_words.h"
#include "words/words.h"

namespace {

// A label: the header, the commands one a line (CR LF), PRINT.
std::string Pack(const std::vector<std::string>& commands, int height = 200, int quantity = 1,
                 const std::string& header = "") {
    std::string job = header.empty() ? "! 0 200 200 " + std::to_string(height) + " " + std::to_string(quantity) : header;
    job += "\r\n";
    for (const std::string& c : commands) job += c + "\r\n";
    return job + "PRINT\r\n";
}

struct Box {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0, count = 0;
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
                b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x + 1), std::max(b.bottom, y + 1),
                     b.count + 1};
            }
    return b.count ? b : Box{};
}

std::vector<PrintedLabel> Print(const std::string& job, int width = 400, bool split = false) {
    CpclPrinter printer(203, width);
    if (split)
        for (char c : job) printer.Feed(std::string(1, c));
    else printer.Feed(job);
    printer.EndOfStream();
    return printer.TakeLabels();
}

struct Case {
    const char* command;
    Box ink;            // count 0: only the box is checked
    const char* drewBy;  // what the inspector names at the box's first inked dot
};

TEST(CpclPrinter, EachCommandGivesItsPicture) {
    const Case cases[] = {
        // Lines: from x0 to x1, their width downwards (or rightwards).
        {"LINE 10 20 110 20 3", {10, 20, 110, 23, 300}, "LINE"},
        {"L 50 10 50 60 4", {50, 10, 54, 60, 200}, "L"},
        {"BOX 10 10 60 40 2", {10, 10, 60, 40, 2 * 50 * 2 + 2 * 26 * 2}, "BOX"},  // its corners the lines' outer edge
        // Graphics: two rows of one byte, 0xF0 then 0x0F, at 100, 50.
        {"EG 1 2 100 50 F00F", {100, 50, 108, 52, 8}, "EG"},
        {"EXPANDED-GRAPHICS 2 1 0 0 FFFF", {0, 0, 16, 1, 16}, "EXPANDED-GRAPHICS"},
        {"CG 1 2 20 30 \xff\x81", {20, 30, 28, 32, 10}, "CG"},
        // Text: font 0 (9 x 5 matrix) at size 0, its cell's top left at x, y.
        {"TEXT 0 0 30 40 I", {0, 0, 0, 0, 0}, "TEXT"},
        {"T 4 0 30 40 HI", {0, 0, 0, 0, 0}, "T"},
        {"BARCODE 128 1 1 50 20 100 12345", {0, 0, 0, 0, 0}, "BARCODE"},
        {"VBARCODE 39 1 1 40 20 100 AB", {0, 0, 0, 0, 0}, "VBARCODE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        for (const bool split : {false, true}) {
            const auto labels = Print(Pack({c.command}), 400, split);
            ASSERT_EQ(labels.size(), 1u);
            const PrintedLabel& label = labels[0];
            EXPECT_EQ(label.skipped, 0u);
            EXPECT_EQ(label.dots.Across(), 400);
            EXPECT_EQ(label.dots.Down(), 200);
            const Box ink = InkBox(label.dots);
            ASSERT_GT(ink.count, 0);
            if (c.ink.count) {
                EXPECT_EQ(ink, c.ink);
            }
            // Whatever drew the first inked dot is the command.
            for (std::int64_t x = ink.left; x < ink.right; ++x)
                if (label.dots.At(x, ink.top)) {
                    const LabelDrawn* d = LabelDotSource(label, x, ink.top);
                    ASSERT_NE(d, nullptr);
                    EXPECT_EQ(d->command, c.drewBy);
                    EXPECT_EQ(d->offset, Pack({c.command}).find(c.command));
                    break;
                }
        }
    }
}

// Text sizes, SETMAG, turns and justification, each against the plain field.
TEST(CpclPrinter, TextSizesTurnsAndJustification) {
    const Box plain = InkBox(Print(Pack({"TEXT 7 0 20 20 HIH"}))[0].dots);
    ASSERT_GT(plain.count, 0);
    EXPECT_GE(plain.left, 20);
    EXPECT_GE(plain.top, 20);
    const Box size1 = InkBox(Print(Pack({"TEXT 7 1 20 20 HIH"}))[0].dots);
    // Size 1 is twice the matrix each way; SETMAG 2 1 twice as wide.
    EXPECT_NEAR(size1.right - size1.left, 2 * (plain.right - plain.left), 3);
    EXPECT_NEAR(size1.bottom - size1.top, 2 * (plain.bottom - plain.top), 3);
    const Box magnified = InkBox(Print(Pack({"SETMAG 2 1", "TEXT 7 0 20 20 HIH"}))[0].dots);
    EXPECT_NEAR(magnified.right - magnified.left, 2 * (plain.right - plain.left), 3);
    EXPECT_EQ(magnified.bottom - magnified.top, plain.bottom - plain.top);
    const Box turned = InkBox(Print(Pack({"TEXT90 7 0 20 20 HIH"}))[0].dots);
    EXPECT_EQ(turned.count, plain.count);
    EXPECT_EQ(turned.right - turned.left, plain.bottom - plain.top);
    EXPECT_EQ(turned.bottom - turned.top, plain.right - plain.left);
    const Box right = InkBox(Print(Pack({"RIGHT", "TEXT 7 0 0 20 HIH"}))[0].dots);
    EXPECT_EQ(right.count, plain.count);
    EXPECT_LE(right.right, 400);
    EXPECT_GT(right.right, 390) << "right-justified to the label's edge";
    const Box centered = InkBox(Print(Pack({"CENTER 200", "TEXT 7 0 0 20 HIH"}))[0].dots);
    EXPECT_NEAR((centered.left + centered.right) / 2.0, 100, 8) << "centred in 0 to 200";
    const Box left = InkBox(Print(Pack({"CENTER", "LEFT", "TEXT 7 0 20 20 HIH"}))[0].dots);
    EXPECT_EQ(left, plain);
}

TEST(CpclPrinter, InverseLineReversesWhatIsUnderIt) {
    const auto label = Print(Pack({"BOX 0 0 40 10 10", "INVERSE-LINE 0 0 80 0 10"}))[0];
    // The filled box's dots turn white, the rest of the line black.
    EXPECT_FALSE(label.dots.At(20, 5));
    EXPECT_TRUE(label.dots.At(60, 5));
    EXPECT_EQ(InkBox(label.dots), (Box{40, 0, 80, 10, 400}));
}

TEST(CpclPrinter, TheHeaderGivesUnitsOffsetHeightAndCopies) {
    const auto labels = Print(Pack({"LINE 10 10 20 10 1"}, 0, 0, "! 5 100 100 50 3"));
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].copies, 3);
    EXPECT_EQ(labels[0].dots.Down(), 100) << "50 units of two dots";
    EXPECT_EQ(InkBox(labels[0].dots), (Box{30, 20, 50, 22, 40})) << "offset 5 units, each unit two dots";
    const auto wide = Print(Pack({"PAGE-WIDTH 576", "LINE 500 0 560 0 1"}));
    EXPECT_EQ(wide[0].dots.Across(), 576);
    EXPECT_EQ(InkBox(wide[0].dots).count, 60);
    // A narrower PAGE-WIDTH after a field cuts the field, and what drew it, to its edge.
    const auto narrow = Print(Pack({"LINE 300 0 380 0 1", "PAGE-WIDTH 320"}));
    EXPECT_EQ(InkBox(narrow[0].dots).count, 20);
    ASSERT_EQ(narrow[0].drawn.size(), 1u);
    EXPECT_EQ(narrow[0].drawn[0].right, 320);
    // Labels one after the other; the second's bytes start where the first's end.
    const std::string first = Pack({"LINE 0 0 5 0 1"}), second = Pack({"LINE 0 0 7 0 1"});
    const auto two = Print("! U1 setvar \"device.languages\" \"cpcl\"\r\n" + first + second);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].from, two[0].to);
    EXPECT_EQ(InkBox(two[1].dots).count, 7);
    // A job whose PRINT is its last line, with no line end: the label ends
    // at the stream's end, not past it (found by the fuzz target).
    const std::string unended = "! 0 200 200 100 1\r\nLINE 0 0 5 0 1\r\nPRINT";
    for (bool split : {false, true}) {
        const auto last = Print(unended, 400, split);
        ASSERT_EQ(last.size(), 1u);
        EXPECT_TRUE(last[0].complete);
        EXPECT_EQ(last[0].to, unended.size());
    }
}

// Faults: skipped to the next line, counted and said, the rest drawn.
TEST(CpclPrinter, MalformedCommandsAreSkippedAndSaid) {
    const char* bad[] = {
        "FROB 1 2 3",
        "TEXT 3 0 10 10 font three is no resident font",
        "TEXT 0 9 10 10 size nine",
        "TEXT 0 0 x 10 A",
        "BARCODE NOPE 1 1 50 0 0 123",
        "BARCODE 128 1 7 50 0 0 12",
        "LINE 1 2 3",
        "EG 2 2 0 0 FFFF",
        "EG 1 1 0 0 ZZ",
        "EG 2000 2000 0 0 00",
        "SETMAG 40 1",
        "BARCODE QR 10 10 M 2 U 99",
    };
    for (const char* command : bad) {
        SCOPED_TRACE(command);
        CpclPrinter printer(203, 400);
        printer.Feed(Pack({command, "LINE 0 100 50 100 2"}));
        printer.EndOfStream();
        const auto labels = printer.TakeLabels();
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0].skipped, 1u);
        EXPECT_EQ(printer.Skipped(), 1u);
        EXPECT_TRUE(labels[0].dots.At(10, 100)) << "the line after it is drawn";
        const auto notices = printer.TakeNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].rfind("printer: skipped ", 0), 0u) << notices[0];
    }
    // Outside a label, and a label whose PRINT never came.
    CpclPrinter printer(203, 400);
    printer.Feed("hello\r\n! 0 200 200 100 1\r\nLINE 0 0 9 0 1\r\n");
    printer.EndOfStream();
    const auto labels = printer.TakeLabels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_FALSE(labels[0].complete);
    EXPECT_EQ(printer.Skipped(), 1u);
    const auto notices = printer.TakeNotices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[0].find("outside a label"), std::string::npos) << notices[0];
    EXPECT_EQ(notices[1], "printer: the label from byte 0 had no PRINT: printed as far as it got");
}

TEST(CpclPrinter, ALineCutByAConnectionsEndIsSaid) {
    CpclPrinter printer(203, 400);
    printer.Feed("! 0 200 200 100 1\r\nLINE 0 0 9");
    printer.EndOfConnection();
    printer.Feed("LINE 0 5 9 5 1\r\nPRINT\r\n");
    const auto labels = printer.TakeLabels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].skipped, 1u);
    EXPECT_EQ(InkBox(labels[0].dots), (Box{0, 5, 9, 6, 9}));
}

}  // namespace

namespace {

OptionText Text(const char* ascii) { return OptionText(ascii, ascii + std::strlen(ascii)); }

// POS=CPCL: its words, and its printer.
TEST(CpclPrinter, TheWordsPickIt) {
    const Settings settings = ReadOptions(Text("POS=CPCL WIDTH=576"));
    ASSERT_EQ(settings.Refusal, "");
    EXPECT_EQ(settings.geometry.layout, Layout::Cpcl);
    EXPECT_EQ(settings.geometry.width, 576);
    EXPECT_EQ(settings.geometry.dpi, 203);
    EXPECT_EQ(ReadOptions(Text(GeometryWordsText(settings.geometry).c_str())).geometry, settings.geometry);
    const auto printer = MakeLabelPrinter(settings.geometry);
    EXPECT_NE(dynamic_cast<CpclPrinter*>(printer.get()), nullptr);
    EXPECT_EQ(ReadOptions(Text("PORT=listen:9100 POS=CPCL ANSWER=1")).Refusal.rfind("ANSWER=1: POS=CPCL answers no", 0),
              0u);
    EXPECT_EQ(ReadOptions(Text("POS=CPCL BITS=LSB")).Refusal.rfind("BITS=LSB: BITS is not for POS=CPCL", 0), 0u);
}

}  // namespace
