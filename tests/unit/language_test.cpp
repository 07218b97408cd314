// POS=AUTO's detector: real jobs' first bytes (lprint's ZPL, EPL2 and DYMO
// drivers, the npm receipt encoder's ESC/POS, StarPRNT and Star Line) and
// hand-made TSPL and CPCL from their manuals, each told at every split.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "printer/language.h"
#include "printer/status_answers.h"

namespace {

using State = LanguageVerdict::State;

struct Case {
    const char* what;
    std::string first;
    State state;
    PrinterLanguage language;
};

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

const Case Cases[] = {
    // lprint's ZPL driver asks for its status first, then sends its job.
    {"lprint zpl status", "~HQES\n~HS\n", State::Known, PrinterLanguage::Zpl},
    {"zpl label", "^XA~TA000~JSN^LT0^MNW^MTD^PON^PMN^LH0,0^JMA^PR4,4~SD15^JUS^LRN^CI0^XZ", State::Known,
     PrinterLanguage::Zpl},
    {"zpl after blank lines", "\r\n\r\n^XA^FO10,10^GB20,20,20^FS^XZ", State::Known, PrinterLanguage::Zpl},
    // lprint's EPL2 driver: a blank line, N, the density, the width, graphics.
    {"lprint epl2", std::string("\nN\nD0\nq816\nGW0,0,102,1\n") + Repeat('\0', 40), State::Known,
     PrinterLanguage::Epl},
    {"epl width first", "q812\nQ1218,24\n", State::Known, PrinterLanguage::Epl},
    {"epl text field", "A50,0,0,1,1,1,N,\"Example\"\r\nP1\r\n", State::Known, PrinterLanguage::Epl},
    // lprint's DYMO driver: a hundred ESC to end any command, then the job.
    {"lprint dymo", Repeat('\x1b', 102) + std::string("\x1b@\x1bQ\0\0\x1b" "B\0\x1bL\x04\x1a\x1b" "D.\x1bq1\x1b" "d\x1b" "f\x01\xc7\x16\x1f\xff", 25),
     State::Known, PrinterLanguage::Dymo},
    {"dymo without its reset", std::string("\x1b@\x1b" "D\x2e\x16\xff\xff", 7), State::Known, PrinterLanguage::Dymo},
    // The receipt encoder's ESC/POS: ESC @, FS ., ESC M 0, ESC t 0, text, GS ( k.
    {"npm esc-pos", "\x1b@\x1c.\x1bM\x00\x1bt\x00Hello\n\r\x1d(k", State::Known, PrinterLanguage::EscPos},
    {"escpos text then cut", std::string("\x1b@\x1b!\x10Total 12.50\n\x1dV\x00", 20), State::Known,
     PrinterLanguage::EscPos},
    {"escpos that ends in text", "\x1b@Hello receipt\n", State::Known, PrinterLanguage::EscPos},
    {"escpos status request first", "\x10\x04\x01\x1b@Hi\n", State::Known, PrinterLanguage::EscPos},
    {"escpos bit image", "\x1b@\x1b*\x21\x02\x00", State::Known, PrinterLanguage::EscPos},
    // StarPRNT and Star Line: ESC @ CAN; a centred line is padded first.
    {"npm star-prnt", std::string("\x1b@\x18\x1b\x1dt\x00Hello\n\r\x1b\x1dyS0\x02", 19), State::Known,
     PrinterLanguage::Star},
    {"npm star-line centred", "\x1b@\x18                       \x1b" "E\x1b\x1dt\x01Hi", State::Known,
     PrinterLanguage::Star},
    {"star raster", "\x1b@\x1b*rA\x1b*rC", State::Known, PrinterLanguage::Star},
    {"star alignment", "\x1b\x1d" "a\x01", State::Known, PrinterLanguage::Star},
    // TSPL from its manual.
    {"tspl size", "SIZE 57 mm, 30 mm\r\nGAP 2 mm, 0 mm\r\nCLS\r\nTEXT 10,10,\"3\",0,1,1,\"Hi\"\r\nPRINT 1\r\n",
     State::Known, PrinterLanguage::Tspl},
    {"tspl direction first", "\r\nDIRECTION 1\r\nSIZE 4,2.5\r\n", State::Known, PrinterLanguage::Tspl},
    {"tspl cls alone", "CLS\r\n", State::Known, PrinterLanguage::Tspl},
    // CPCL from its manual: the label's header, or the utilities.
    {"cpcl label", "! 0 200 200 210 1\r\nTEXT 4 0 30 40 Hello\r\nFORM\r\nPRINT\r\n", State::Known,
     PrinterLanguage::Cpcl},
    {"cpcl utilities", "! U1 setvar \"device.languages\" \"zpl\"\r\n", State::Known, PrinterLanguage::Cpcl},
    // None of them.
    {"plain text", "Hello world\r\n", State::Unknown, PrinterLanguage::EscPos},
    {"a png file", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), State::Unknown, PrinterLanguage::EscPos},
    {"noise", "\xff\xfe\x01\x02", State::Unknown, PrinterLanguage::EscPos},
    {"a caret without a command", std::string("^\0\0", 3), State::Unknown, PrinterLanguage::EscPos},
    {"text before zpl", "garbage before\r\n^XA^XZ", State::Unknown, PrinterLanguage::EscPos},
    {"a bang without a header", "!!!\r\n", State::Unknown, PrinterLanguage::EscPos},
    {"a word of no language", "PRINTME 1\r\n", State::Unknown, PrinterLanguage::EscPos},
    {"blank lines alone", "\r\n\r\n", State::Unknown, PrinterLanguage::EscPos},
    {"a line longer than the bound", Repeat('x', LanguageDetectBytes + 10), State::Unknown, PrinterLanguage::EscPos},
};

// The verdict of the whole job; every shorter prefix says it or asks for
// more, so that however the job arrives split, the verdict is the same.
TEST(LanguageTest, EveryJobIsToldTheSameAtEverySplit) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.what);
        const LanguageVerdict whole = DetectLanguage(c.first, true);
        ASSERT_EQ(whole.state, c.state);
        if (c.state == State::Known) {
            EXPECT_EQ(LanguageName(whole.language), std::string(LanguageName(c.language)));
        }
        bool told = false;
        for (std::size_t n = 0; n <= c.first.size(); ++n) {
            const LanguageVerdict part = DetectLanguage(std::string_view(c.first).substr(0, n), false);
            if (part.state == State::NeedMore) {
                EXPECT_FALSE(told) << "asked for more after telling, at " << n;
                EXPECT_LT(n, LanguageDetectBytes) << "waited past the bound";
                continue;
            }
            told = true;
            EXPECT_EQ(part, whole) << "at " << n << " bytes";
        }
    }
}

// A job that never tells waits for no more than the bound, whatever its bytes.
TEST(LanguageTest, NoVerdictWaitsPastTheBound) {
    for (const std::string& job : {Repeat('\x1b', 1) + "@" + Repeat('A', 2000), Repeat(' ', 2000),
                                   Repeat('N', 2000), Repeat('\0', 2000)}) {
        EXPECT_NE(DetectLanguage(job.substr(0, LanguageDetectBytes), false).state, State::NeedMore);
        EXPECT_NE(DetectLanguage(job, false).state, State::NeedMore);
    }
}

TEST(LanguageTest, BlankJobsAndTheirFirstBytes) {
    EXPECT_TRUE(BlankJob(""));
    EXPECT_TRUE(BlankJob(std::string("\r\n \t\0", 5)));
    EXPECT_FALSE(BlankJob("\r\nN"));
    EXPECT_EQ(FirstBytesText("He\r\n"), "48 65 0D 0A");
    EXPECT_EQ(FirstBytesText(Repeat('\xff', 20)), "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF ...");
}

// Each language is drawn by its own layout, the one its own POS names.
TEST(LanguageTest, EachLanguageHasItsLayoutOrNone) {
    const std::pair<PrinterLanguage, Layout> rows[] = {
        {PrinterLanguage::Zpl, Layout::Zpl},   {PrinterLanguage::Epl, Layout::Epl},
        {PrinterLanguage::Tspl, Layout::Tspl}, {PrinterLanguage::Cpcl, Layout::Cpcl},
        {PrinterLanguage::EscPos, Layout::EscPos}, {PrinterLanguage::Star, Layout::Star},
        {PrinterLanguage::Dymo, Layout::Dymo}};
    for (const auto& [language, layout] : rows) EXPECT_EQ(LayoutOfLanguage(language), layout) << LanguageName(language);
}

}  // namespace

namespace {

// POS=AUTO's answers: a job's language is known only from its bytes, so a
// ZPL driver's requests and a POS system's are each answered, split anywhere.
TEST(AutoAnswers, BothPrintersRequestsAreAnswered) {
    const std::string stream = "~HI\x10\x04\x01~HI";
    const std::string hi = "\x02SERIALDOTS-203dpi,V1.0,8,8192KB\x03\r\n";
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        StatusAnswers both({AnswerLanguage::Kind::Auto, 203});
        std::string got = both.Take(reinterpret_cast<const std::uint8_t*>(stream.data()), cut);
        got += both.Take(reinterpret_cast<const std::uint8_t*>(stream.data()) + cut, stream.size() - cut);
        std::sort(got.begin(), got.end());
        std::string expected = hi + "\x12" + hi;
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(got, expected) << cut;
    }
}

// A job's geometry once its language is known: a label's at the DPI and
// SCALE given, a receipt's on POS=ESCPOS's default paper.
TEST(AutoAnswers, EachJobIsDrawnInItsLayoutsGeometry) {
    Geometry given;
    given.layout = Layout::Auto;
    given.dpi = 300;
    given.scale = 2;
    EXPECT_EQ(PrinterJobGeometry(Layout::Zpl, given), LabelGeometry(300, 0, 2));
    EXPECT_EQ(PrinterJobGeometry(Layout::EscPos, given), ReceiptPageGeometry(576, 2));
    EXPECT_EQ(AnswerLanguageOf(given).kind, AnswerLanguage::Kind::Auto);
}

}  // namespace
