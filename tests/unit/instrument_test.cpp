// The window as an instrument in the run: the view's keys, the wheel and the
// pointer reach the picture shown; the inspector's words in the caption; the
// history's steps; and nothing changes until the user does something.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <iterator>

#include "display/painter.h"
#include "display/png.h"
#include "display/viewport.h"
#include "picture/picture.h"
#include "printer/escpos_images.h"
#include "printer/roll_picture.h"
#include "roll_oracles.h"
#include "run/frames.h"
#include "run_fixture.h"
#include "shell/shell.h"

namespace {

class InstrumentTest : public RunTest {
protected:
    void Burst(const std::string& bytes) {
        FakeDeviceNamed("COM7").Receive(bytes);
        Tick();
        Tick();
    }
    void Key(ViewKey key) { Send(WM_VIEWKEY, WParam(key), 0); }
    void Point(int x, int y, PointerAction action = PointerAction::Move) {
        Send(WM_VIEWPOINTER, WParam(action), PositionParam(x, y));
    }
    std::string Base() const { return run->caption.base; }
};

// Lines of text and a raster whose every row differs: a receipt's part
// whose rows cannot be mistaken for one another's.
std::string ReceiptPart(int part, int lines = 8, int rasterRows = 200) {
    std::string bytes;
    for (int line = 0; line < lines; ++line) bytes += "part " + std::to_string(part) + ", line " + std::to_string(line) + "\n";
    bytes += escpos::RasterImageHeader(0, 72, rasterRows);
    for (int row = 0; row < rasterRows; ++row)
        for (int b = 0; b < 72; ++b) bytes += char((row * 7 + b * 13 + part * 31) & 0xFF);
    return bytes;
}

// The window's 600 x 480 pixels of a whole page's picture from pixel row
// `top` on: the page's pixels, background beyond them.
std::string Crop(const std::string& page, std::int64_t top) {
    const PixelBufferHeader size = *ReadPixelBufferHeader(page);
    std::string view = BlankPixelBuffer(SurfaceWidth, SurfaceHeight, BackgroundColour);
    const std::size_t across = std::size_t(std::min(size.width, SurfaceWidth)) * 4;
    for (std::int64_t y = 0; y < SurfaceHeight && top + y < size.height; ++y)
        std::memcpy(view.data() + PixelBufferHeaderSize + std::size_t(y) * SurfaceWidth * 4,
                    page.data() + PixelBufferHeaderSize + std::size_t(top + y) * std::size_t(size.width) * 4, across);
    return view;
}

// Where two 600 x 480 pictures differ first, or "" when they do not.
std::string Difference(const std::string& shown, const std::string& expected) {
    if (shown.size() != expected.size()) return "sizes " + std::to_string(shown.size()) + " and " + std::to_string(expected.size());
    for (int y = 0; y < SurfaceHeight; ++y)
        for (int x = 0; x < SurfaceWidth; ++x)
            if (PixelAt(shown, x, y) != PixelAt(expected, x, y))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") first";
    return "";
}

// A receipt taller than the window: untouched it shows its newest rows as
// it always did; Home, the wheel and PgDn show the rows they reach, pixel
// for pixel, and new bursts leave them there; End follows the newest rows
// again. At SCALE=7 the window's 480 pixel rows end inside a dot row (and
// the picture holds 445 rows: parts of 100 rows).
TEST_F(InstrumentTest, ALongReceiptScrollsToItsTopAndEndFollowsItsNewestRowsAgain) {
    const struct {
        const char* words;
        int lines, rasterRows;
    } cases[] = {{"PORT=COM7 POS=ESCPOS", 8, 200}, {"PORT=COM7 POS=ESCPOS WIDTH=384 SCALE=7", 2, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        Init(c.words);
        const Geometry geometry = run->settings.geometry;
        EscPosPrinter fed(geometry.width);
        const auto receive = [&](int part) {
            Burst(ReceiptPart(part, c.lines, c.rasterRows));
            fed.Feed(ReceiptPart(part, c.lines, c.rasterRows));
        };
        const auto page = [&] { return EscPosRowsPixelBuffer(fed.Rows(0, fed.Height()), geometry); };
        for (int part = 0; part < 3; ++part) {
            receive(part);
            ASSERT_EQ(Difference(ReadPixelBuffer(), EscPosWindowPicture(fed, geometry)), "") << "part " << part << ": as before";
        }
        ASSERT_GT(fed.Height() * geometry.scale, 2 * 48 + 2 * 480) << "taller than where the view goes";
        Key(ViewKey::Top);
        EXPECT_EQ(Difference(ReadPixelBuffer(), Crop(page(), 0)), "") << "Home: the first rows";
        Send(WM_VIEWWHEEL, WParam(std::uint16_t(-2)), PositionParam(300, 200));
        EXPECT_EQ(Difference(ReadPixelBuffer(), Crop(page(), 2 * 48)), "") << "two notches of the wheel down";
        Key(ViewKey::PageDown);
        EXPECT_EQ(Difference(ReadPixelBuffer(), Crop(page(), 2 * 48 + 480)), "") << "a page down";
        receive(3);
        EXPECT_EQ(Difference(ReadPixelBuffer(), Crop(page(), 2 * 48 + 480)), "") << "scrolled away: new rows leave it there";
        Key(ViewKey::End);
        EXPECT_EQ(Difference(ReadPixelBuffer(), EscPosWindowPicture(fed, geometry)), "") << "End: the newest rows";
        receive(4);
        EXPECT_EQ(Difference(ReadPixelBuffer(), EscPosWindowPicture(fed, geometry)), "") << "and it follows them";
        Send(WM_DESTROY);
    }
}

// The window's picture holds the newest 32 MiB of the roll's pixels (at 576
// dots, 14563 rows); when rows leave its top, a view scrolled away keeps
// showing the rows it showed.
TEST_F(InstrumentTest, AViewScrolledAwayKeepsItsRowsWhenTheRollsPictureLetsGoOfItsTop) {
    Init("PORT=COM7 POS=ESCPOS");
    const auto feed = [](int times) {
        std::string bytes;
        for (int i = 0; i < times; ++i) bytes += "\x1bJ\xff";  // 255 rows
        return bytes;
    };
    const std::string first = feed(18) + ReceiptPart(0) + feed(2), second = feed(48);
    Burst(first);
    Key(ViewKey::Top);
    for (int page = 0; page < 10; ++page) Key(ViewKey::PageDown);  // the picture's row 4800
    EscPosPrinter fed(576);
    fed.Feed(first);
    const std::string looked = PaintDots(fed.Rows(4800, 480), CellOf(run->settings.geometry), SurfaceWidth, SurfaceHeight);
    ASSERT_EQ(Difference(ReadPixelBuffer(), looked), "");
    Burst(second);
    fed.Feed(second);
    const std::int64_t top = fed.Height() - 14563;
    ASSERT_TRUE(top > 0 && top < 4800) << top << ": the picture's top has moved, not past the rows looked at";
    EXPECT_EQ(Difference(ReadPixelBuffer(), looked), "");
    Key(ViewKey::Top);
    EXPECT_EQ(Difference(ReadPixelBuffer(),
                         PaintDots(fed.Rows(top, 480), CellOf(run->settings.geometry), SurfaceWidth, SurfaceHeight)),
              "")
        << "Home: the picture's top, the first of the rows it holds";
}

TEST_F(InstrumentTest, ZoomShowsTheDrawnPictureLargerAroundThePointer) {
    Init("PORT=COM7");
    Burst("\x01");  // one dot: pixels (0..1, 0..1)
    const std::string asDrawn = ReadPixelBuffer();
    Point(0, 0);
    EXPECT_EQ(ReadPixelBuffer(), asDrawn) << "a pointer alone changes nothing";
    Key(ViewKey::ZoomIn);
    Key(ViewKey::ZoomIn);  // zoom 3
    const std::string zoomed = ReadPixelBuffer();
    for (int at : {0, 5}) EXPECT_EQ(PixelAt(zoomed, at, at), BluePixel) << at;
    EXPECT_EQ(PixelAt(zoomed, 6, 0), BackgroundPixel);
    EXPECT_EQ(PixelAt(zoomed, 0, 6), BackgroundPixel) << "the gap under the dot row, three pixels a pixel";
    EXPECT_EQ(FakeCaption(), Base() + "  (1 bytes)") << "the caption is as before";
    Key(ViewKey::AsDrawn);
    EXPECT_EQ(ReadPixelBuffer(), asDrawn);
    // A new burst comes into the zoomed view as it is.
    Send(WM_VIEWWHEEL, WParam(2) | ViewWheelZoom, PositionParam(0, 0));  // two notches: zoom 3
    Burst("\x03");
    EXPECT_EQ(PixelAt(ReadPixelBuffer(), 0, 12), BluePixel) << "the second dot, picture row 4 at zoom 3";
    EXPECT_EQ(PixelAt(ReadPixelBuffer(), 0, 9), BackgroundPixel);
}

TEST_F(InstrumentTest, TheInspectorNamesTheByteAndBitUnderThePointer) {
    Init("PORT=COM7 POS=HORZ");
    Burst(std::string("\x00\x80\x03", 3));
    Point(2, 28);  // byte 1, bit 7
    EXPECT_EQ(FakeCaption(), Base() + "  (3 bytes)") << "off: the caption as before";
    Key(ViewKey::Inspect);
    EXPECT_EQ(FakeCaption(), Base() + "  (3 bytes)  [byte 1, bit 7: 0x80]");
    Point(4, 5);  // byte 2, bit 1
    EXPECT_EQ(FakeCaption(), Base() + "  (3 bytes)  [byte 2, bit 1: 0x03]");
    Point(4, 2);  // the gap under a dot row
    EXPECT_EQ(FakeCaption(), Base() + "  (3 bytes)  [no dot]");
    Key(ViewKey::ZoomIn);
    Key(ViewKey::ZoomIn);
    Key(ViewKey::ZoomIn);  // zoom 4 around (4, 2): picture pixel (4, 2) stays under it
    Point(4 + 4, 2 + 4 * 3);   // picture pixel (5, 5)
    EXPECT_EQ(FakeCaption(), Base() + "  (3 bytes)  [byte 2, bit 1: 0x03]") << "through the zoom";
    Key(ViewKey::Inspect);
    EXPECT_EQ(FakeCaption(), Base() + "  (3 bytes)");
}

TEST_F(InstrumentTest, TheInspectorNamesTheBytesOfAColourPixel) {
    // Two RGB565 pixels a row after a 1-byte address, 2 rows: drawn as large
    // as fits, 240 x 240 pixels a pixel.
    Init("PORT=COM7 POS=ROWS PIXEL=RGB565 WIDTH=2 HEAD=1");
    Burst(std::string("\x00\x11\x22\x33\x44\x01\xF8\x00\x07\xE0", 10));
    Key(ViewKey::Inspect);
    Point(250, 10);
    EXPECT_EQ(FakeCaption(), Base() + "  (10 bytes)  [bytes 3-4: 0x33 0x44]");
    Point(10, 250);
    EXPECT_EQ(FakeCaption(), Base() + "  (10 bytes)  [bytes 6-7: 0xF8 0x00]");
    Point(490, 10);
    EXPECT_EQ(FakeCaption(), Base() + "  (10 bytes)  [no dot]") << "right of the rows";
}

TEST_F(InstrumentTest, TheInspectorNamesTheBitsOfAPixelInsideAByte) {
    Init("PORT=COM7 POS=ROWS PIXEL=GRAY4 WIDTH=3 SCALE=10");
    Burst(std::string("\x12\x34\x56\x78", 4));
    Key(ViewKey::Inspect);
    Point(15, 5);
    EXPECT_EQ(FakeCaption(), Base() + "  (4 bytes)  [byte 0, bits 0-3: 0x12]");
    Point(25, 15);
    EXPECT_EQ(FakeCaption(), Base() + "  (4 bytes)  [byte 3, bits 4-7: 0x78]");
}

// A Star printer's roll: the inspector names the command that drew the dot
// before its byte: text, or the bit image whose data bit it is.
TEST_F(InstrumentTest, OnAStarRollTheInspectorNamesTheCommandThatPrintedADot) {
    Init("PORT=COM7 POS=STAR SCALE=2");
    // ESC X: two 24-dot columns, the data bytes 7 to 12.
    const std::string first = std::string("AB\n\x1bX\x02\x00\x80\x00\x00\x00\x00\x01\n", 14);
    Burst(first);
    EscPosPrinter fed(RollLanguage::Star, 576);
    fed.Feed(first);
    const DotMask line = fed.Rows(0, 24);
    long ax = -1, ay = 0;  // a dot of the A
    for (long y = 0; y < 24 && ax < 0; ++y)
        for (long x = 0; x < 12 && ax < 0; ++x)
            if (line.At(x, y)) ax = x, ay = y;
    ASSERT_GE(ax, 0);
    Key(ViewKey::Inspect);
    Point(int(2 * ax), int(2 * ay + 1));
    EXPECT_EQ(FakeCaption(), Base() + "  (14 bytes)  [text: byte 0: 0x41]");
    Point(1, 2 * 32);
    EXPECT_EQ(FakeCaption(), Base() + "  (14 bytes)  [ESC X: byte 7, bit 7: 0x80]");
    Point(2 * 1 + 1, 2 * 55 + 1);
    EXPECT_EQ(FakeCaption(), Base() + "  (14 bytes)  [ESC X: byte 12, bit 0: 0x01]");
    Point(2 * 1, 2 * 32);
    EXPECT_EQ(FakeCaption(), Base() + "  (14 bytes)  [no dot]");
}

// A printer's page: the inspector names the byte of the stream (counted
// from the first byte the printer was sent) that drew the dot: a
// character's byte, or an image's data byte and bit; on an older picture
// the same, and no dot where that picture has none.
TEST_F(InstrumentTest, TheInspectorNamesTheStreamByteThatPrintedADot) {
    Init("PORT=COM7 POS=ESCPOS SCALE=2");
    const std::string first = "AB\n" + escpos::RasterImageHeader(0, 1, 2) + "\x80\x01";  // data: bytes 11 and 12
    Burst(first);
    EscPosPrinter fed(576);
    fed.Feed(first);
    const DotMask line = fed.Rows(0, 24);
    long ax = -1, ay = 0;  // a dot of the A
    for (long y = 0; y < 24 && ax < 0; ++y)
        for (long x = 0; x < 12 && ax < 0; ++x)
            if (line.At(x, y)) ax = x, ay = y;
    ASSERT_GE(ax, 0);
    Key(ViewKey::Inspect);
    Point(int(2 * ax), int(2 * ay + 1));
    EXPECT_EQ(FakeCaption(), Base() + "  (13 bytes)  [byte 0: 0x41]");
    Point(1, 2 * 30);
    EXPECT_EQ(FakeCaption(), Base() + "  (13 bytes)  [byte 11, bit 7: 0x80]");
    Point(2 * 7, 2 * 31 + 1);
    EXPECT_EQ(FakeCaption(), Base() + "  (13 bytes)  [byte 12, bit 0: 0x01]");
    Point(2 * 7, 2 * 30);
    EXPECT_EQ(FakeCaption(), Base() + "  (13 bytes)  [no dot]");
    Burst("A");  // byte 13, the line not printed yet, from row 32
    Point(int(2 * ax), int(2 * (32 + ay)));
    EXPECT_EQ(FakeCaption(), Base() + "  (1 bytes)  [byte 13: 0x41]");
    Key(ViewKey::Older);
    EXPECT_EQ(FakeCaption(), Base() + "  (13 bytes, 1 of 2)  [no dot]") << "not on the older picture";
    Point(1, 2 * 30);
    EXPECT_EQ(FakeCaption(), Base() + "  (13 bytes, 1 of 2)  [byte 11, bit 7: 0x80]");
}

TEST_F(InstrumentTest, HistoryStepsBackAndForthWhileBurstsKeepComing) {
    Init("PORT=COM7 POS=HORZ");
    Burst("\x01");
    const std::string first = ReadPixelBuffer();
    Burst(std::string("\x00\x01", 2));
    const std::string second = ReadPixelBuffer();
    Key(ViewKey::Older);
    EXPECT_EQ(FakeCaption(), Base() + "  (1 bytes, 1 of 2)");
    EXPECT_EQ(ReadPixelBuffer(), first);
    Burst(std::string("\x00\x00\x01", 3));
    EXPECT_EQ(FakeCaption(), Base() + "  (1 bytes, 1 of 3)") << "new bursts come into the history";
    EXPECT_EQ(ReadPixelBuffer(), first) << "and the picture stepped to stays";
    Key(ViewKey::Newer);
    EXPECT_EQ(FakeCaption(), Base() + "  (2 bytes, 2 of 3)");
    EXPECT_EQ(ReadPixelBuffer(), second);
    Key(ViewKey::End);
    EXPECT_EQ(FakeCaption(), Base() + "  (3 bytes)") << "End: the live picture again";
    EXPECT_EQ(PixelAt(ReadPixelBuffer(), 4, 0), BluePixel);
    Key(ViewKey::Older);
    Key(ViewKey::Newer);
    Key(ViewKey::Newer);
    EXPECT_EQ(FakeCaption(), Base() + "  (3 bytes)") << "past the newest: live";
}

TEST_F(InstrumentTest, CtrlSSavesThePictureSteppedToAndSaveKeepsSavingTheNewest) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("instrument-test-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    Init("PORT=COM7 SAVE=" + folder.string());
    Burst("A");
    Burst("BB");
    Key(ViewKey::Older);
    Send(WM_COMMAND, SaveCommandId, 0);
    Burst("CCC");
    std::vector<std::string> saved;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".bin") {
            std::ifstream in(entry.path(), std::ios::binary);
            saved.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, (std::vector<std::string>{"A", "A", "BB", "CCC"})) << "Ctrl+S saved the older burst";
    std::filesystem::remove_all(folder);
}

// A live frame goes to the window as its dots; zooming in, a frame that
// comes while zoomed, and zooming back each show the newest frame's picture.
TEST_F(InstrumentTest, TheViewOfALiveFrameIsThatFramesPictureWhetherZoomedOrAsDrawn) {
    Init("PORT=COM7 POS=HORZ FRAME=2");
    const auto frame = [this](const std::string& bytes) {
        FakeDeviceNamed("COM7").Receive(bytes);
        Send(WM_ENTERIDLE, MSGF_DIALOGBOX);
        Send(WM_FRAMEREADY);
    };
    const auto viewed = [this](const std::string& bytes) {
        const Picture drawn = std::make_shared<const std::string>(DrawPicture(bytes, FrameGeometry(run->settings.geometry)));
        return ViewOf(PictureBands(drawn), PlaceView(run->view, SurfaceWidth, SurfaceHeight), SurfaceWidth, SurfaceHeight);
    };
    const std::string first("\x01\x0F", 2), second("\xF0\x01", 2);
    frame(first);
    EXPECT_EQ(ReadPixelBuffer(), viewed(first)) << "as drawn";
    Key(ViewKey::ZoomIn);
    ASSERT_GT(PlaceView(run->view, SurfaceWidth, SurfaceHeight).zoom, 1);
    EXPECT_EQ(ReadPixelBuffer(), viewed(first)) << "zoomed";
    frame(second);
    EXPECT_EQ(ReadPixelBuffer(), viewed(second)) << "a frame that came while zoomed";
    Key(ViewKey::AsDrawn);
    EXPECT_EQ(ReadPixelBuffer(), viewed(second)) << "as drawn again";
    frame(first);
    EXPECT_EQ(ReadPixelBuffer(), viewed(first)) << "the next frame as drawn";
}

TEST_F(InstrumentTest, FramesAreSteppedThroughToo) {
    Init("PORT=COM7 POS=HORZ FRAME=2");
    for (const char* frame : {"\x01\x00", "\x00\x01"}) {
        FakeDeviceNamed("COM7").Receive(std::string(frame, 2));
        Send(WM_ENTERIDLE, MSGF_DIALOGBOX);
        Send(WM_FRAMEREADY);
    }
    Key(ViewKey::Older);
    EXPECT_EQ(FakeCaption().substr(Base().size()), "  (2 bytes, 1 of 2)");
    EXPECT_EQ(PixelAt(ReadPixelBuffer(), 0, 0), BluePixel);
    Tick();
    EXPECT_EQ(FakeCaption().substr(Base().size()), "  (2 bytes, 1 of 2)") << "the rate does not write over it";
}

}  // namespace

namespace {

// A panel's picture (a frame, a filled disc, a diagonal) in the bytes of a
// geometry, laid by the geometry's own rule.
std::string PanelBytes(const Geometry& g, std::int64_t width, std::int64_t height) {
    std::string bytes(BurstBytesFor(g, width, height), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            const DotPoint d = DotOfBit(g, i, bit);
            const std::int64_t dx = d.x - width * 2 / 3, dy = d.y - height / 2;
            const bool dot = d.x == 0 || d.y == 0 || d.x == width - 1 || d.y == height - 1 ||
                             dx * dx + dy * dy < height * height / 9 || (d.x / 2 == d.y / 2 && d.x < width / 2);
            if (dot && d.x < width && d.y < height) bytes[i] = char(bytes[i] | (1 << bit));
        }
    return bytes;
}

}  // namespace

// POS=GUESS: an OLED's page memory is drawn as its words would draw it, the
// caption names the guess, and the inspector names the bytes in it.
TEST_F(InstrumentTest, AGuessedPictureIsDrawnInItsGuessAndTheCaptionNamesIt) {
    const Settings pages = ReadOptions(Words("POS=HORZ WIDTH=128"));
    const std::string bytes = PanelBytes(pages.geometry, 128, 64);
    Init("PORT=COM7 POS=GUESS");
    Burst(bytes);
    EXPECT_EQ(FakeCaption(), Base() + "  (1024 bytes)  [GUESS: POS=HORZ WIDTH=128, " +
                                 std::to_string(int(run->guess.confidence * 100 + 0.5)) + "% sure]");
    EXPECT_GT(run->guess.confidence, 0.5);
    EXPECT_EQ(Difference(ReadPixelBuffer(), DrawPicture(bytes, pages.geometry)), "");
    Key(ViewKey::Inspect);
    Point(2 * 5, 4 * 9);  // dot (5, 9): page 1, column 5, bit 1
    EXPECT_NE(FakeCaption().find("[byte 133, bit 1: "), std::string::npos) << FakeCaption();
}

namespace {

// The window's 600 x 480 pixels of a picture from pixel (left, top) on:
// the picture's pixels, background beyond them.
std::string CropAt(const std::string& picture, std::int64_t left, std::int64_t top) {
    const PixelBufferHeader size = *ReadPixelBufferHeader(picture);
    std::string view = BlankPixelBuffer(SurfaceWidth, SurfaceHeight, BackgroundColour);
    for (std::int64_t y = 0; y < SurfaceHeight && top + y < size.height; ++y)
        for (std::int64_t x = 0; x < SurfaceWidth && left + x < size.width; ++x)
            std::memcpy(view.data() + PixelBufferHeaderSize + std::size_t(y * SurfaceWidth + x) * 4,
                        picture.data() + PixelBufferHeaderSize + std::size_t((top + y) * size.width + left + x) * 4, 4);
    return view;
}

// Bytes that differ from row to row and column to column.
std::string Varied(std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = char((i * 37 + i / 97 * 11) & 0xFF);
    return bytes;
}

}  // namespace

// A burst whose picture is taller or wider than the raster, in every
// layout: untouched, its top-left as always; the wheel, PgDn, End, Home and
// the arrows reach the rest, pixel for pixel the picture one pixel a dot
// (SCALE=1) that serialdots-render --exact draws; a new burst leaves the
// view where it is, and 0 shows its top again.
TEST_F(InstrumentTest, APictureLargerThanTheRasterScrollsInEveryLayout) {
    struct Case {
        const char* words;
        std::size_t bytes;
    } cases[] = {
        {"POS=ROWS WIDTH=384 SCALE=1", 48 * 1000},             // a 384 x 1000 printer raster
        {"POS=HORZ WIDTH=128 SCALE=1", 128 * 100},              // 800 rows of pages
        {"POS=VERT HEIGHT=24 WIDTH=200 SCALE=1", 3 * 200 * 30},  // 30 bands of 24-dot columns
        {"POS=ROWS PIXEL=RGB565 WIDTH=320 SCALE=1", 320 * 2 * 700},
        {"POS=ROWS WIDTH=1600 SCALE=1", 200 * 600},             // wider and taller
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        Init(std::string("PORT=COM7 ") + c.words);
        const Geometry g = run->settings.geometry;
        const std::string bytes = Varied(c.bytes);
        const std::string whole = ExactPicture(bytes, g);
        const PixelBufferHeader size = *ReadPixelBufferHeader(whole);
        ASSERT_GT(size.height, SurfaceHeight);
        Burst(bytes);
        EXPECT_EQ(Difference(ReadPixelBuffer(), CropAt(whole, 0, 0)), "") << "untouched: the top";
        EXPECT_EQ(Difference(ReadPixelBuffer(), DrawPicture(bytes, g)), "") << "as the raster always showed it";
        Key(ViewKey::PageDown);
        EXPECT_EQ(Difference(ReadPixelBuffer(), CropAt(whole, 0, std::min<std::int64_t>(480, size.height - 480))), "");
        Send(WM_VIEWWHEEL, WParam(std::uint16_t(-1)), PositionParam(10, 10));  // one notch down
        EXPECT_EQ(Difference(ReadPixelBuffer(), CropAt(whole, 0, std::min<std::int64_t>(528, size.height - 480))), "");
        Key(ViewKey::End);
        EXPECT_EQ(Difference(ReadPixelBuffer(), CropAt(whole, 0, size.height - 480)), "") << "End: the bottom";
        Key(ViewKey::Top);
        EXPECT_EQ(Difference(ReadPixelBuffer(), CropAt(whole, 0, 0)), "") << "Home";
        Key(ViewKey::Right);
        const std::int64_t right = std::min<std::int64_t>(32, std::max<std::int64_t>(0, size.width - 600));
        EXPECT_EQ(Difference(ReadPixelBuffer(), CropAt(whole, right, 0)), "") << "an arrow pans a wider picture";
        Key(ViewKey::End);
        const std::string next = bytes.substr(0, bytes.size() - 1) + '\x5A';
        const std::string nextWhole = ExactPicture(next, g);
        Burst(next);
        EXPECT_EQ(Difference(ReadPixelBuffer(), CropAt(nextWhole, right, size.height - 480)), "")
            << "a new burst comes into the view where it is";
        Key(ViewKey::AsDrawn);
        EXPECT_EQ(Difference(ReadPixelBuffer(), CropAt(nextWhole, 0, 0)), "") << "0: its top again";
        Send(WM_DESTROY);
        run.reset();
    }
}

// SAVE keeps saving what the raster shows of a burst drawn larger than it:
// its top-left 600 x 480, as it always saved it, wherever the view is.
TEST_F(InstrumentTest, SaveKeepsTheRastersPictureOfALargerBurst) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("instrument-large-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    Init("PORT=COM7 POS=ROWS WIDTH=384 SCALE=1 SAVE=" + folder.string());
    const std::string bytes = Varied(48 * 1000);
    Key(ViewKey::End);
    Burst(bytes);
    std::vector<std::string> pngs;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".png") {
            std::ifstream in(entry.path(), std::ios::binary);
            pngs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    ASSERT_EQ(pngs.size(), 1u);
    EXPECT_EQ(pngs[0], PixelBufferToPng(DrawPicture(bytes, run->settings.geometry)));
    std::filesystem::remove_all(folder);
}

// The live words: each row presses its keys on the picture shown and must
// show the picture that serialdots-render draws from the same bytes in the
// words the row names (DrawPicture, which serialdots-render is), with those
// words in the caption; the next burst is drawn in them too.
TEST_F(InstrumentTest, LiveWordKeysRedrawThePictureAsItsWordsWould) {
    const struct {
        const char* start;
        std::vector<ViewKey> keys;
        const char* words;  // the picture each must give, and the caption's words
    } cases[] = {
        {"POS=ROWS WIDTH=128", {ViewKey::WidthMore}, "POS=ROWS WIDTH=129"},
        {"POS=ROWS WIDTH=128", {ViewKey::WidthLess, ViewKey::WidthLess}, "POS=ROWS WIDTH=126"},
        {"POS=ROWS WIDTH=128", {ViewKey::WidthMore8}, "POS=ROWS WIDTH=136"},
        {"POS=ROWS WIDTH=128", {ViewKey::WidthLess8}, "POS=ROWS WIDTH=120"},
        {"POS=HORZ WIDTH=128", {ViewKey::SkipMore, ViewKey::SkipMore, ViewKey::SkipLess}, "POS=HORZ WIDTH=128 SKIP=1"},
        {"POS=HORZ WIDTH=128", {ViewKey::NextLayout}, "POS=ROWS WIDTH=128"},
        {"POS=HORZ WIDTH=128", {ViewKey::NextLayout, ViewKey::NextLayout}, "POS=VERT WIDTH=128"},
        {"POS=ROWS WIDTH=128", {ViewKey::FlipBits}, "POS=ROWS WIDTH=128 BITS=LSB"},
        {"POS=ROWS WIDTH=128", {ViewKey::FlipInvert}, "POS=ROWS WIDTH=128 INVERT=1"},
        {"POS=ROWS WIDTH=64 PIXEL=RGB565", {ViewKey::NextPixel}, "POS=ROWS WIDTH=64 PIXEL=RGB565LE"},
        {"POS=ROWS WIDTH=64 PIXEL=RGB565", {ViewKey::PreviousPixel, ViewKey::PreviousPixel}, "POS=ROWS WIDTH=64 PIXEL=GRAY8"},
        {"POS=ROWS WIDTH=128", {ViewKey::ScaleUp, ViewKey::ScaleUp, ViewKey::ScaleUp}, "POS=ROWS WIDTH=128 SCALE=3"},
        {"POS=ROWS WIDTH=128 SCALE=4", {ViewKey::ScaleDown}, "POS=ROWS WIDTH=128 SCALE=3"},
        {"", {ViewKey::WidthMore}, "POS=VERT WIDTH=301"},
        {"POS=ROWS WIDTH=100", {ViewKey::GuessNow}, "POS=HORZ WIDTH=128"},
    };
    const Settings pages = ReadOptions(Words("POS=HORZ WIDTH=128"));
    const std::string bytes = PanelBytes(pages.geometry, 128, 64);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.start + "] -> [" + c.words + "]");
        Init(std::string("PORT=COM7 ") + c.start);
        Burst(bytes);
        const std::string before = FakeCaption();
        for (ViewKey key : c.keys) Key(key);
        const Geometry words = ReadOptions(Words(c.words)).geometry;
        EXPECT_EQ(Difference(ReadPixelBuffer(), DrawPicture(bytes, words)), "");
        EXPECT_EQ(FakeCaption().rfind(before + "  [" + c.words, 0), 0u) << FakeCaption();
        const std::string next = bytes.substr(0, 900);
        Burst(next);
        EXPECT_EQ(Difference(ReadPixelBuffer(), DrawPicture(next, words)), "") << "the next burst in the new words";
        Send(WM_DESTROY);
        run.reset();
    }
}

// The words of an older picture stepped to are turned on it, and one key
// prints the command line that gives the picture shown, and copies it.
TEST_F(InstrumentTest, LiveWordsTurnAnOlderPictureAndPrintTheirCommandLine) {
    Init("PORT=COM7 BAUD=921600 POS=ROWS WIDTH=128");
    const std::string older = Varied(2048), newer = Varied(1024);
    Burst(older);
    Burst(newer);
    Key(ViewKey::Older);
    Key(ViewKey::WidthMore8);
    const Geometry words = ReadOptions(Words("POS=ROWS WIDTH=136")).geometry;
    EXPECT_EQ(Difference(ReadPixelBuffer(), DrawPicture(older, words)), "");
    testing::internal::CaptureStdout();
    Key(ViewKey::PrintWords);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "serialdots PORT=COM7 BAUD=921600 POS=ROWS WIDTH=136\n");
    EXPECT_EQ(FakeDeviceLog().back(), "clipboard serialdots PORT=COM7 BAUD=921600 POS=ROWS WIDTH=136");
    Key(ViewKey::Newer);
    EXPECT_EQ(Difference(ReadPixelBuffer(), DrawPicture(newer, words)), "") << "the newest in the words in force";
}

// The printer's page takes no live words: its picture stays, and the
// caption says why for a moment.
TEST_F(InstrumentTest, APrintersPageTakesNoLiveWords) {
    Init("PORT=COM7 POS=ESCPOS");
    Burst("hello\n");
    const std::string shown = ReadPixelBuffer();
    Key(ViewKey::WidthMore);
    EXPECT_EQ(ReadPixelBuffer(), shown);
    EXPECT_NE(FakeCaption().find("  (a printer's page takes no live words)"), std::string::npos) << FakeCaption();
}

namespace {

// POS=ZPL: the inspector names the command that drew the dot and its byte;
// the caption says what was skipped and a label not yet ended; each label
// is saved once per copy of its ^PQ, with the bytes from its ^XA.
TEST_F(InstrumentTest, TheLabelPrinterNamesItsCommandsAndSavesEachCopy) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("labels-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    Init("PORT=COM7 POS=ZPL WIDTH=200 SCALE=2 SAVE=" + folder.string());
    const std::string label = "^XA^LL100^FO10,10^GB20,20,20^FS^ZZ^FO50,10^BY2^BCN,30,N^FD12^FS^PQ3^XZ";
    FakeDeviceNamed("COM7").Receive(label);
    Tick();
    EXPECT_EQ(FakeCaption(), Base() + "  (" + std::to_string(label.size()) + " bytes, 1 commands skipped)");
    Key(ViewKey::Inspect);
    Point(2 * 15, 2 * 15);
    EXPECT_EQ(FakeCaption(), Base() + "  (" + std::to_string(label.size()) + " bytes, 1 commands skipped)  [^GB at byte " +
                                 std::to_string(label.find("^GB")) + "]");
    Point(2 * 50, 2 * 20);
    EXPECT_NE(FakeCaption().find("[^BC at byte " + std::to_string(label.find("^BC")) + "]"), std::string::npos)
        << FakeCaption();
    Point(2 * 40, 2 * 90);
    EXPECT_NE(FakeCaption().find("[no dot]"), std::string::npos);
    Key(ViewKey::Inspect);
    std::vector<std::string> saved;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".bin") {
            std::ifstream in(entry.path(), std::ios::binary);
            saved.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    EXPECT_EQ(saved, std::vector<std::string>(3, label)) << "three copies, each with its label's bytes";
    // A label whose ^XZ has not come yet is shown as far as it got, and said.
    FakeDeviceNamed("COM7").Receive("^XA^FO0,0^GB5,5,5^FS");
    Tick();
    EXPECT_EQ(FakeCaption(), Base() + "  (20 bytes, 1 commands skipped, label not ended)");
    Send(WM_DESTROY);
    std::size_t pngs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) pngs += entry.path().extension() == ".png";
    EXPECT_EQ(pngs, 4u) << "the open label is saved at the end";
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// POS=EPL and POS=TSPL in the run as POS=ZPL: the inspector names the command
// that drew the dot and its byte, the caption counts what was skipped, and
// each label is saved once per copy with its bytes.
class LineLabelInstrumentTest : public InstrumentTest {
protected:
    void NamesAndSaves(const std::string& pos, const std::string& label, const std::string& command,
                       const std::string& open) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() /
            ("labels-" + pos + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        Init("PORT=COM7 POS=" + pos + " WIDTH=200 SCALE=2 SAVE=" + folder.string());
        FakeDeviceNamed("COM7").Receive(label);
        Tick();
        const std::string counts = "  (" + std::to_string(label.size()) + " bytes, 1 commands skipped)";
        EXPECT_EQ(FakeCaption(), Base() + counts);
        Key(ViewKey::Inspect);
        Point(2 * 15, 2 * 15);
        EXPECT_EQ(FakeCaption(),
                  Base() + counts + "  [" + command + " at byte " + std::to_string(label.find(command)) + "]");
        Point(2 * 100, 2 * 50);
        EXPECT_NE(FakeCaption().find("[no dot]"), std::string::npos) << FakeCaption();
        Key(ViewKey::Inspect);
        std::vector<std::string> saved;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".bin") {
                std::ifstream in(entry.path(), std::ios::binary);
                saved.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        EXPECT_EQ(saved, std::vector<std::string>(3, label)) << "three copies, each with its label's bytes";
        FakeDeviceNamed("COM7").Receive(open);
        Tick();
        EXPECT_NE(FakeCaption().find("label not ended"), std::string::npos) << FakeCaption();
        Send(WM_DESTROY);
        std::size_t pngs = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) pngs += entry.path().extension() == ".png";
        EXPECT_EQ(pngs, 4u) << "the open label is saved at the end";
        std::filesystem::remove_all(folder);
    }
};

TEST_F(LineLabelInstrumentTest, EplNamesItsCommandsAndSavesEachCopy) {
    NamesAndSaves("EPL", "N\nq200\nQ100,0\nLO10,10,20,20\nZZ\nP3\n", "LO", "N\nLO0,0,5,5\n");
}

TEST_F(LineLabelInstrumentTest, TsplNamesItsCommandsAndSavesEachCopy) {
    NamesAndSaves("TSPL", "SIZE 200 dot,100 dot\r\nCLS\r\nBAR 10,10,20,20\r\nZZ\r\nPRINT 3\r\n", "BAR",
                  "CLS\r\nBAR 0,0,5,5\r\n");
}

}  // namespace

namespace {

// A label whose picture would pass the bound is saved as its first rows,
// "-cut" in its name, and said.
TEST_F(InstrumentTest, ALabelTooLargeForAPictureIsSavedCut) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("labels-cut-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    Init("PORT=COM7 POS=ZPL SCALE=16 SAVE=" + folder.string());
    FakeDeviceNamed("COM7").Receive("^XA^XZ");
    Tick();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_NE(names[0].find("-cut.png"), std::string::npos) << names[0];
    const auto& log = FakeDeviceLog();
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& line) {
                               return line.rfind("tell SAVE: a label of 1218 rows was saved cut to its first 80 rows", 0) == 0;
                           }),
              log.end());
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// Stepped back to an older label, the inspector reads that label's record.
TEST_F(InstrumentTest, TheInspectorReadsAnOlderLabel) {
    Init("PORT=COM7 POS=ZPL WIDTH=100");
    const std::string first = "^XA^LL50^FO10,10^GB20,20,20^FS^XZ", second = "^XA^FO60,10^GB20,20,20^FS^XZ";
    FakeDeviceNamed("COM7").Receive(first);
    Tick();
    FakeDeviceNamed("COM7").Receive(second);
    Tick();
    Key(ViewKey::Inspect);
    Point(15, 15);
    EXPECT_NE(FakeCaption().find("[no dot]"), std::string::npos) << FakeCaption();
    Point(65, 15);
    EXPECT_NE(FakeCaption().find("[^GB at byte " + std::to_string(first.size() + second.find("^GB")) + "]"), std::string::npos)
        << FakeCaption();
    Key(ViewKey::Older);
    Point(15, 16);
    EXPECT_NE(FakeCaption().find("1 of 2)  [^GB at byte 16]"), std::string::npos) << FakeCaption();
}

}  // namespace

namespace {

// POS=DYMO: the inspector names the raster line that drew a dot and its
// byte; each label is saved with its bytes, the settings before it included.
TEST_F(InstrumentTest, TheDymoPrinterNamesItsLinesAndSavesEachLabel) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("dymo-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    Init("PORT=COM7 POS=DYMO WIDTH=64 SAVE=" + folder.string());
    const std::string label = std::string("\x1b" "D\x02\x1b" "L\x00\x08\x1b" "f\x01\x02\x16\xff\xff\x17\x87\x07\x1b" "E", 19);
    FakeDeviceNamed("COM7").Receive(label);
    Tick();
    Key(ViewKey::Inspect);
    Point(3, 2);
    EXPECT_NE(FakeCaption().find("[SYN at byte 11]"), std::string::npos) << FakeCaption();
    Point(3, 3);
    EXPECT_NE(FakeCaption().find("[ETB at byte 14]"), std::string::npos) << FakeCaption();
    Point(10, 3);
    EXPECT_NE(FakeCaption().find("[no dot]"), std::string::npos) << FakeCaption();
    Key(ViewKey::Inspect);
    std::vector<std::string> saved;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".bin") {
            std::ifstream in(entry.path(), std::ios::binary);
            saved.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    EXPECT_EQ(saved, std::vector<std::string>{label});
    Send(WM_DESTROY);
    std::filesystem::remove_all(folder);
}

// A port's name as the words read it: upper-cased on Windows.
std::string AsReadHere(std::string port) {
    if constexpr (!std::is_same_v<OptionChar, char>) UpperCaseBytes(port);
    return port;
}

// POS=AUTO on a listener: each connection's job is drawn in the language
// its first bytes speak, the caption naming it; the inspector names a
// label's command as POS=ZPL's does; a job in no language known is said
// with its first bytes and leaves the picture as it was.
TEST_F(InstrumentTest, AnyPrintersJobsAreEachDrawnInTheirLanguage) {
    Init("PORT=listen:9100 POS=AUTO");
    const std::string port = AsReadHere("listen:9100");
    FakeDevice& dev = FakeDeviceNamed(port);
    const std::string zpl = "^XA^LL100^FO10,10^GB20,20,20^FS^XZ", text = "Hello world\r\n", receipt = "\x1b@Hi\n";
    dev.notices.push_back({SourceEvent::ConnectionEnded, "10.0.0.1:5001", zpl.size()});
    dev.Receive(zpl);
    Tick();
    EXPECT_NE(FakeCaption().find(", job 1: ZPL)"), std::string::npos) << FakeCaption();
    Key(ViewKey::Inspect);
    Point(15, 15);
    EXPECT_NE(FakeCaption().find("[^GB at byte " + std::to_string(zpl.find("^GB")) + "]"), std::string::npos)
        << FakeCaption();
    Key(ViewKey::Inspect);
    const std::string label = ReadPixelBuffer();
    const std::size_t mark = FakeDeviceLog().size();
    dev.notices.push_back({SourceEvent::ConnectionEnded, "10.0.0.2:5002", zpl.size() + text.size()});
    dev.Receive(text);
    Tick();
    Tick();
    EXPECT_TRUE(ReadPixelBuffer() == label) << "a job in no language known is not drawn";
    const auto& log = FakeDeviceLog();
    EXPECT_NE(std::find(log.begin() + std::ptrdiff_t(mark), log.end(),
                        "tell " + port + ": job 2 from 10.0.0.2:5002: not a printer language serialdots knows "
                                         "(first bytes: 48 65 6C 6C 6F 20 77 6F 72 6C 64 0D 0A), its 13 bytes not drawn"),
              log.end());
    dev.Receive(receipt);
    Tick();
    EXPECT_NE(FakeCaption().find(", job 3: ESC/POS)"), std::string::npos) << FakeCaption();
    EXPECT_TRUE(ReadPixelBuffer() != label) << "the receipt's roll is shown";
}

}  // namespace
