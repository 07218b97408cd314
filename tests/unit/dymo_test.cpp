// The DYMO LabelWriter: short raster jobs and the label rows they must
// give, on a narrow head so that each expectation is a few rows of dots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "printer/dymo.h"
#include "printer/label_printer.h"
#include "printer/label_printers.h"
#include "words/geometry_words.h"
#include "words/words.h"

namespace {

using Bytes = std::string;
const Bytes Esc = "\x1b", Syn = "\x16", Etb = "\x17";

Bytes B(std::initializer_list<int> bytes) {
    Bytes out;
    for (int b : bytes) out.push_back(char(b));
    return out;
}

OptionText Text(const char* ascii) { return OptionText(ascii, ascii + std::strlen(ascii)); }

// The label's rows as '#' and '.'.
std::vector<std::string> Rows(const PrintedLabel& label) {
    std::vector<std::string> rows;
    for (std::int64_t y = 0; y < label.dots.Down(); ++y) {
        std::string row;
        for (std::int64_t x = 0; x < label.dots.Across(); ++x) row += label.dots.At(x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

struct Job {
    const char* what;
    Bytes bytes;
    int head;
    std::vector<std::string> rows;  // the one label's
    std::uint64_t skipped;
};

// Each job ends with a form feed and prints one label.
std::vector<Job> Jobs() {
    const Bytes ff = Esc + "E";
    return {
        {"a SYN line, its first byte's high bit leftmost", Esc + "D" + B({2}) + Syn + B({0x80, 0x01}) + ff, 16,
         {"#..............#"}, 0},
        {"the dot tab moves lines right by bytes", Esc + "B" + B({1}) + Esc + "D" + B({1}) + Syn + B({0xF0}) + ff, 16,
         {"........####...."}, 0},
        {"an ETB line: runs of black and white", Esc + "D" + B({2}) + Etb + B({0x83, 0x07, 0x81, 0x01}) + ff, 16,
         {"####........##.."}, 0},
        {"ETB and SYN lines mixed, each ESC D bytes",
         Esc + "D" + B({1}) + Etb + B({0x87}) + Syn + B({0x0F}) + ff, 8, {"########", "....####"}, 0},
        {"ESC f 1 n: n blank lines", Esc + "D" + B({1}) + Esc + "f" + B({1, 2}) + Syn + B({0xFF}) + ff, 8,
         {"........", "........", "########"}, 0},
        {"ESC L: the label's length", Esc + "L" + B({0, 3}) + Esc + "D" + B({1}) + Syn + B({0x81}) + ff, 8,
         {"#......#", "........", "........"}, 0},
        {"the head cuts what is past it", Esc + "B" + B({1}) + Esc + "D" + B({2}) + Syn + B({0xFF, 0xFF}) + ff, 12,
         {"........####"}, 0},
        {"ESC @ resets the dot tab", Esc + "B" + B({1}) + Esc + "@" + Esc + "D" + B({1}) + Syn + B({0xFF}) + ff, 16,
         {"########........"}, 0},
        {"ESC padding, NULs and quiet settings",
         Esc + Esc + Esc + "@" + B({0}) + Esc + "Q" + B({0, 0}) + Esc + "q1" + Esc + "d" + Esc + "A" + Esc + "D" +
             B({1}) + Syn + B({0x18}) + ff,
         8, {"...##..."}, 0},
        {"FF is a form feed", Esc + "D" + B({1}) + Syn + B({0x01}) + "\x0c", 8, {".......#"}, 0},
        {"ESC G is a form feed", Esc + "D" + B({1}) + Syn + B({0x02}) + Esc + "G", 8, {"......#."}, 0},
        // Malformed: skipped, counted, the rest still printed.
        {"an unknown command skips to the next ESC, SYN or ETB",
         Esc + "D" + B({1}) + Esc + "Z" + B({0xFF, 0xFF}) + Syn + B({0x80}) + ff, 8, {"#......."}, 1},
        {"bytes outside any command", Bytes("hello") + Esc + "D" + B({1}) + Syn + B({0x80}) + ff, 8, {"#......."}, 1},
        {"ESC D 0 keeps the bytes a line", Esc + "D" + B({1}) + Esc + "D" + B({0}) + Syn + B({0x80}) + ff, 8,
         {"#......."}, 1},
        {"an ESC L longer than the printer prints",
         Esc + "L" + B({0xFF, 0xFF}) + Esc + "D" + B({1}) + Syn + B({0x80}) + ff, 8, {"#......."}, 1},
        {"ESC f without its 1", Esc + "D" + B({1}) + Esc + "f" + B({2, 5}) + Syn + B({0x80}) + ff, 8, {"#......."}, 1},
        {"an ETB line whose runs pass its bytes", Esc + "D" + B({1}) + Etb + B({0x8F}) + ff, 16,
         {"########........"}, 1},
    };
}

TEST(DymoPrinter, EachCommandGivesItsRows) {
    for (const Job& job : Jobs()) {
        SCOPED_TRACE(job.what);
        // Whole, and a byte at a time: the reader works in steps.
        for (const bool split : {false, true}) {
            DymoPrinter printer(300, job.head);
            if (split)
                for (char c : job.bytes) printer.Feed(std::string(1, c));
            else printer.Feed(job.bytes);
            printer.EndOfStream();
            const auto labels = printer.TakeLabels();
            ASSERT_EQ(labels.size(), 1u);
            EXPECT_EQ(Rows(labels[0]), job.rows);
            EXPECT_TRUE(labels[0].complete);
            EXPECT_EQ(labels[0].skipped, job.skipped);
            EXPECT_EQ(printer.Skipped(), job.skipped);
            const auto notices = printer.TakeNotices();
            EXPECT_EQ(notices.size(), job.skipped);
            for (const std::string& notice : notices) EXPECT_EQ(notice.rfind("printer: skipped ", 0), 0u) << notice;
            EXPECT_EQ(labels[0].to, job.bytes.size());
        }
    }
}

TEST(DymoPrinter, LabelsFollowEachOtherAndSayWhatDrewThem) {
    DymoPrinter printer(300, 16);
    const Bytes first = Esc + "D" + B({2}) + Esc + "L" + B({0, 4}) + Syn + B({0, 0}) + Syn + B({0x0F, 0}) + Esc + "E";
    const Bytes second = Etb + B({0x8F}) + Esc + "E" + Esc + "E";
    printer.Feed(first + second);
    const auto labels = printer.TakeLabels();
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(Rows(labels[0]), (std::vector<std::string>{"................", "....####........", "................",
                                                         "................"}));
    // The settings carry on; the second label's bytes start where the first's end.
    EXPECT_EQ(Rows(labels[1]), (std::vector<std::string>{"################", "................", "................",
                                                         "................"}));
    EXPECT_EQ(labels[0].from, 0u);
    EXPECT_EQ(labels[0].to, first.size());
    EXPECT_EQ(labels[1].from, first.size());
    // A form feed on an empty label feeds it out blank, ESC L long.
    EXPECT_EQ(Rows(labels[2]), std::vector<std::string>(4, "................"));
    const LabelDrawn* drew = LabelDotSource(labels[0], 5, 1);
    ASSERT_NE(drew, nullptr);
    EXPECT_EQ(drew->command, "SYN");
    EXPECT_EQ(drew->offset, first.find(Syn + B({0x0F})));
    EXPECT_EQ(LabelDotSource(labels[0], 0, 1), nullptr);
    drew = LabelDotSource(labels[1], 3, 0);
    ASSERT_NE(drew, nullptr);
    EXPECT_EQ(drew->command, "ETB");
    EXPECT_EQ(drew->offset, first.size());
}

TEST(DymoPrinter, AConnectionsEndDropsItsCutLineAndTheLabelGoesOn) {
    DymoPrinter printer(300, 8);
    printer.Feed(Esc + "D" + B({2}) + Syn + B({0xFF}));
    printer.EndOfConnection();
    EXPECT_EQ(printer.Skipped(), 1u);
    const auto notices = printer.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("SYN at byte 3: a line cut by the end of the connection"), std::string::npos) << notices[0];
    printer.Feed(Syn + B({0x80, 0}));
    EXPECT_TRUE(printer.LabelOpen());
    EXPECT_EQ(Rows(printer.OpenLabel()), std::vector<std::string>{"#......."});
    EXPECT_FALSE(printer.OpenLabel().complete);
    printer.EndOfStream();
    const auto labels = printer.TakeLabels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_FALSE(labels[0].complete);
    EXPECT_EQ(Rows(labels[0]), std::vector<std::string>{"#......."});
    const auto said = printer.TakeNotices();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "printer: the label from byte 0 had no form feed (ESC E): printed as far as it got");
}

TEST(DymoPrinter, ALabelHoldsAtMostItsBoundOfLines) {
    DymoPrinter printer(300, 8);
    printer.Feed(Esc + "D" + B({1}));
    for (std::int64_t i = 0; i < DymoMaxLines / 255 + 2; ++i) printer.Feed(Esc + "f" + B({1, 255}));
    printer.Feed(Syn + B({0xFF}) + Esc + "E");
    const auto labels = printer.TakeLabels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].dots.Down(), DymoMaxLines);
    EXPECT_EQ(printer.Skipped(), 1u);
    const auto notices = printer.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("lines: the rest are not printed"), std::string::npos);
}

// POS=DYMO: its words, its defaults (a LabelWriter 450's head at 300 dpi)
// and its printer.
TEST(DymoPrinter, TheWordsPickIt) {
    struct Case {
        const char* text;
        const char* refusal;
        std::int32_t dpi, width;
    } cases[] = {
        {"POS=DYMO", "", 300, 672},
        {"pos=dymo WIDTH=1248", "", 300, 1248},
        {"POS=DYMO DPI=203", "", 203, 672},
        {"POS=DYMO WIDTH=8193", "WIDTH=8193: WIDTH with POS=DYMO takes 1 to 8192 dots", 0, 0},
        {"POS=DYMO BITS=LSB", "BITS=LSB: BITS is not for POS=DYMO", 0, 0},
        {"PORT=listen:9100 POS=DYMO ANSWER=1", "ANSWER=1: POS=DYMO answers no status request", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Settings settings = ReadOptions(Text(c.text));
        if (*c.refusal) {
            EXPECT_EQ(settings.Refusal.rfind(c.refusal, 0), 0u) << settings.Refusal;
            continue;
        }
        ASSERT_EQ(settings.Refusal, "");
        EXPECT_EQ(settings.geometry.layout, Layout::Dymo);
        EXPECT_EQ(settings.geometry.dpi, c.dpi);
        EXPECT_EQ(settings.geometry.width, c.width);
        const std::string told = GeometryWordsText(settings.geometry);
        EXPECT_EQ(ReadOptions(Text(told.c_str())).geometry, settings.geometry) << told;
        const auto printer = MakeLabelPrinter(settings.geometry);
        EXPECT_NE(dynamic_cast<DymoPrinter*>(printer.get()), nullptr);
        EXPECT_EQ(printer->Dpi(), c.dpi);
    }
}

}  // namespace
