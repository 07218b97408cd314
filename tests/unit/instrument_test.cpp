// The window as an instrument in the run: the view's keys, the wheel and the
// pointer reach the picture shown; the inspector's words in the caption; the
// history's steps; and nothing changes until the user does something.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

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
