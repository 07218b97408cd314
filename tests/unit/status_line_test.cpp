// The status line in the run: nothing of it until T, then the port, its
// full speed, the words, the burst and the dot under the pointer drawn in
// the window's pane with the project's font, and gone again with T.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/inspect.h"
#include "picture/picture.h"
#include "printer/font.h"
#include "run/hex_view.h"
#include "run/pane_text.h"
#include "run/status_line.h"
#include "run_fixture.h"
#include "shell/shell.h"

Picture& FakePane(WindowPane pane);

namespace {

class StatusLineTest : public RunTest {
protected:
    void Burst(const std::string& bytes) {
        FakeDeviceNamed(port).Receive(bytes);
        Tick();
        Tick();
    }
    void Key(ViewKey key) { Send(WM_VIEWKEY, WParam(key), 0); }
    void Point(int x, int y) { Send(WM_VIEWPOINTER, WParam(PointerAction::Move), PositionParam(x, y)); }
    // The status pane's lines as drawn: the pane holds exactly their picture.
    ::testing::AssertionResult Shows(const std::vector<std::string>& lines) {
        const Picture& pane = FakePane(WindowPane::StatusLine);
        if (!pane) return ::testing::AssertionFailure() << "no status pane";
        const std::string want = TextPanePicture(PaneText{lines, {}}, StatusPanePlace.width, StatusPanePlace.height);
        if (*pane == want) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the pane is not the picture of: " << ::testing::PrintToString(lines)
                                             << "; the run's lines: " << ::testing::PrintToString(StatusLineText(*run).lines);
    }
    bool PaneInLog() const {
        return std::any_of(FakeDeviceLog().begin(), FakeDeviceLog().end(),
                           [](const std::string& e) { return e.find("pane") != std::string::npos; });
    }
    std::string port = "COM7";
};

std::string Varied(std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes += char((i * 37 + i / 7) & 0xFF);
    return bytes;
}

// Until T the window gets no pane whatever the user does; T shows the
// pane, T again hides it.
TEST_F(StatusLineTest, ThePaneComesOnlyWithTAndGoesWithIt) {
    FakePane(WindowPane::StatusLine) = nullptr;
    Init("PORT=COM7 BAUD=921600 POS=ROWS WIDTH=128");
    Burst(Varied(2048));
    Point(20, 30);
    for (ViewKey key : {ViewKey::Inspect, ViewKey::ZoomIn, ViewKey::WidthMore, ViewKey::Older, ViewKey::Newer,
                        ViewKey::AsDrawn, ViewKey::Inspect})
        Key(key);
    Burst(Varied(1000));
    EXPECT_FALSE(PaneInLog());
    EXPECT_FALSE(FakePane(WindowPane::StatusLine));
    Key(ViewKey::StatusLine);
    EXPECT_TRUE(FakePane(WindowPane::StatusLine));
    EXPECT_EQ(FakeDeviceLog().back(), "show status pane");
    Key(ViewKey::StatusLine);
    EXPECT_FALSE(FakePane(WindowPane::StatusLine));
    EXPECT_EQ(FakeDeviceLog().back(), "hide status pane");
}

// What the caption cannot say in full: the whole speed, the drawn words,
// the burst's size and rate, and the dot under the pointer: the byte the
// inspector names in the caption, and what the picture shows there, a dot,
// paper or a colour.
TEST_F(StatusLineTest, ItSaysTheSpeedTheWordsTheBurstAndTheDotUnderThePointer) {
    const struct {
        const char* words;
        int x, y;
        const char* inspected;  // the inspector's kind of words
        const char* shows;      // "dot", "paper" or a colour
    } cases[] = {
        {"POS=ROWS WIDTH=128", 1, 0, "[byte 0, bit", "paper"},
        {"POS=ROWS WIDTH=128", -1, -1, "[byte ", "dot"},  // the first dot's pixel
        {"POS=ROWS WIDTH=128", 5, 470, "[no dot]", "paper"},
        {"POS=ROWS WIDTH=16 PIXEL=RGB565LE", 3, 0, "[bytes 0-1:", "#"},
    };
    const std::string bytes = Varied(700);
    for (auto c : cases) {
        const std::string drawn = DrawPicture(bytes, ReadOptions(Words(c.words)).geometry);
        for (int i = 0; c.x < 0 && i < SurfaceWidth * SurfaceHeight; ++i)
            if (PixelAt(drawn, i % SurfaceWidth, i / SurfaceWidth) == ColourToPixel(DotColour))
                c.x = i % SurfaceWidth, c.y = i / SurfaceWidth;
        SCOPED_TRACE(std::string(c.words) + " at " + std::to_string(c.x) + ", " + std::to_string(c.y));
        Init(std::string("PORT=COM7 BAUD=921600 ") + c.words);
        Burst(bytes);
        Key(ViewKey::StatusLine);
        Key(ViewKey::Inspect);
        Point(c.x, c.y);
        std::string inspected = run->caption.inspected;
        ASSERT_EQ(inspected.rfind(std::string("  ") + c.inspected, 0), 0u) << inspected;
        inspected = inspected.substr(3, inspected.size() - 4);
        const std::uint32_t pixel = PixelAt(drawn, c.x, c.y);
        std::string shows = pixel == ColourToPixel(DotColour) ? "dot" : "paper";
        if (c.shows[0] == '#') {
            char colour[8];
            std::snprintf(colour, sizeof colour, "#%06X", unsigned(pixel));
            shows = colour;
        }
        EXPECT_EQ(shows.substr(0, std::strlen(c.shows)), c.shows);
        EXPECT_TRUE(Shows({"BAUD=921600  PORT=COM7", c.words, "700 bytes, 0.1 bursts/s",
                           "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")  " + inspected + "  " + shows}));
        Send(WM_DESTROY);
        run.reset();
    }
}

// A second burst counts in the rate and its size is the newest's; an older
// picture stepped to says its size and place; the pointer off the picture
// is said; a long device name keeps its end, where by-id names differ.
TEST_F(StatusLineTest, ItFollowsTheBurstsTheHistoryAndLongNames) {
    Init("PORT=COM7 BAUD=921600 POS=ROWS WIDTH=128");
    Key(ViewKey::StatusLine);
    Burst(Varied(700));
    Burst(Varied(300));
    EXPECT_TRUE(Shows({"BAUD=921600  PORT=COM7", "POS=ROWS WIDTH=128", "300 bytes, 0.2 bursts/s",
                       "pointer: not on the picture"}));
    Key(ViewKey::Older);
    EXPECT_TRUE(Shows({"BAUD=921600  PORT=COM7", "POS=ROWS WIDTH=128", "700 bytes, 0.2 bursts/s  (1 of 2)",
                       "pointer: not on the picture"}));
    Send(WM_DESTROY);
    run.reset();

    port = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    Init("PORT=" + port + " BAUD=3000000");
    Key(ViewKey::StatusLine);
    const std::string first = StatusLineText(*run).lines.front();
    const std::string head = "BAUD=3000000  PORT=...";
    // The name as the words took it (Windows writes a device's name in capitals).
    const std::string& name = run->settings.PortName;
    ASSERT_EQ(name.size(), port.size());
    EXPECT_EQ(first, head + name.substr(name.size() - (65 - head.size())));
    EXPECT_EQ(int(first.size()), PaneColumns(StatusPanePlace.width));
}

// The pane's picture: font B's glyphs cell by cell from the margin, a
// marked span on the mark's colour, bytes with no glyph drawn as '?', and
// nothing past the pane.
TEST(PaneText, GlyphsAreFontBsCellByCell) {
    const PaneText text{{"Ab", std::string("\x01"), "x"}, {{0, 1, 1}}};
    const std::string picture = TextPanePicture(text, 40, 2 * PaneLineHeight + PaneMarginY);
    auto at = [&](int x, int y) {
        return LoadLE32(picture.data() + PixelBufferHeaderSize + (std::size_t(y) * 40 + std::size_t(x)) * BytesPerPixel);
    };
    const struct {
        char c;
        int line, column;
        bool marked;
    } cells[] = {{'A', 0, 0, false}, {'b', 0, 1, true}, {'?', 1, 0, false}};
    for (const auto& cell : cells) {
        SCOPED_TRACE(std::string(1, cell.c));
        const printing::Glyph glyph = printing::GlyphOfCodePoint(printing::Font::B, std::uint8_t(cell.c));
        ASSERT_TRUE(glyph.rows);
        int inked = 0;
        for (int y = 0; y < glyph.height; ++y)
            for (int x = 0; x < glyph.width; ++x) {
                const bool ink = (glyph.rows[y] >> x) & 1u;
                inked += ink;
                const std::uint32_t ground = ColourToPixel(cell.marked ? PaneMarkColour : PaneColour);
                const std::uint32_t inkColour = ColourToPixel(cell.marked ? PaneColour : PaneTextColour);
                ASSERT_EQ(at(PaneMarginX + cell.column * PaneCharWidth + x, PaneMarginY + cell.line * PaneLineHeight + y),
                          ink ? inkColour : ground)
                    << x << ", " << y;
            }
        EXPECT_GT(inked, 0);
    }
    // The third line does not fit: the pane's grey where it would be.
    EXPECT_EQ(at(0, 0), ColourToPixel(PaneColour));
}

}  // namespace

namespace {

class HexViewTest : public StatusLineTest {
protected:
    // A click on byte `byte` of the hex pane, as it shows from its first row.
    void Click(std::uint64_t byte) {
        const int line = int(byte / HexBytesPerRow) - int(run->hex.top) + 1;
        const int column = HexOffsetColumns + int(byte % HexBytesPerRow) * 3;
        Send(WM_PANEPOINTER, WParam(PointerAction::Press),
             PositionParam(PaneMarginX + column * PaneCharWidth + 2, PaneMarginY + line * PaneLineHeight + 5));
    }
};

// POS=ROWS WIDTH=128 at the default dot: byte b's bit k (most significant
// first) is dot (b % 16 * 8 + k, b / 16), a 2 x 2 pixel cell on a 2 x 4
// pitch: the pixels a chosen byte lights, written from the words' meaning.
std::vector<std::pair<int, int>> RowsByteCells(std::uint64_t byte) {
    std::vector<std::pair<int, int>> cells;
    for (int k = 0; k < 8; ++k)
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                cells.push_back({int(byte % 16 * 8 + k) * 2 + dx, int(byte / 16) * 4 + dy});
    return cells;
}

// H opens the bytes, 16 a row with their offsets; the byte under the
// pointer is marked; a click chooses a byte, which is marked and lit in
// the picture, dots orange and paper light; the arrows move the choice; H
// again closes it and the picture is as drawn again. Nothing of it before H.
TEST_F(HexViewTest, AChosenBytesDotsAreLitAndThePointersByteIsMarked) {
    FakePane(WindowPane::HexView) = nullptr;
    Init("PORT=COM7 POS=ROWS WIDTH=128");
    const std::string bytes = Varied(700);
    Burst(bytes);
    const Geometry words = ReadOptions(Words("POS=ROWS WIDTH=128")).geometry;
    const std::string drawn = DrawPicture(bytes, words);
    Send(WM_PANEPOINTER, WParam(PointerAction::Press), PositionParam(100, 100));
    EXPECT_FALSE(PaneInLog());
    EXPECT_EQ(ReadPixelBuffer(), drawn);

    Key(ViewKey::HexView);
    ASSERT_TRUE(FakePane(WindowPane::HexView));
    PaneText text = HexViewText(*run);
    EXPECT_EQ(text.lines[0], "700 bytes; a click on one lights its dots");
    EXPECT_EQ(text.lines[1], "000000  00 25 4A 6F 94 B9 DE 04 29 4E 73 98 BD E2 08 2D");
    EXPECT_EQ(text.lines[2].substr(0, 6), "000010");
    EXPECT_EQ(*FakePane(WindowPane::HexView), TextPanePicture(text, HexPanePlace.width, HexPanePlace.height));

    // The pointer on byte 18's first dot (row 1, dot 16): byte 18 marked.
    Point(32, 4);
    text = HexViewText(*run);
    ASSERT_EQ(text.marks.size(), 1u);
    EXPECT_EQ(text.marks[0].line, 2);
    EXPECT_EQ(text.marks[0].first, HexOffsetColumns + 2 * 3);

    for (const std::uint64_t chosen : {std::uint64_t(35), std::uint64_t(36), std::uint64_t(52)}) {
        SCOPED_TRACE(chosen);
        if (chosen == 35) Click(35);
        if (chosen == 36) Key(ViewKey::Right);
        if (chosen == 52) Key(ViewKey::Down);
        ASSERT_EQ(run->hex.chosen, chosen);
        EXPECT_EQ(HexViewText(*run).lines[0].rfind("byte " + std::to_string(chosen) + " of 700: 0x", 0), 0u);
        std::string want = drawn;
        for (const auto& [x, y] : RowsByteCells(chosen)) {
            const bool dot = PixelAt(drawn, x, y) == ColourToPixel(DotColour);
            StoreLE32(want.data() + PixelBufferHeaderSize + (std::size_t(y) * SurfaceWidth + std::size_t(x)) * BytesPerPixel,
                      ColourToPixel(dot ? LitDotColour : LitPaperColour));
        }
        EXPECT_TRUE(ReadPixelBuffer() == want) << "the picture with byte " << chosen << " lit";
    }
    // A click on the chosen byte lets it go.
    Click(52);
    EXPECT_FALSE(run->hex.chosen);
    EXPECT_EQ(ReadPixelBuffer(), drawn);
    Click(60);
    Key(ViewKey::HexView);
    EXPECT_FALSE(FakePane(WindowPane::HexView));
    EXPECT_EQ(FakeDeviceLog().back(), "hide hex pane");
    EXPECT_EQ(ReadPixelBuffer(), drawn) << "closed with a byte chosen: the picture as drawn again";
}

}  // namespace
