// The live frame mode in the event handler: the port's bytes go to the feed
// when the loop is idle, a complete frame wakes the window, the wake draws
// the newest frame, and the tick shows the rate. Over the recording shell
// and the scripted device, which hands its bytes over when pumped, as the
// Windows device does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "run_fixture.h"

namespace {

const std::string Base = "Graphic serial data test - Port: COM7 , Baudrate: 115200";

class LiveFramesTest : public RunTest {
protected:
    // What arrives on the line, as the loop's idle turn sees it.
    void Arrive(const std::string& bytes) {
        FakeDeviceNamed("COM7").Receive(bytes);
        Send(WM_ENTERIDLE, MSGF_DIALOGBOX);
    }
    // In POS=HORZ byte i bit 0 is the dot at pixel (2i, 0).
    static bool DotAt(int byteIndex) { return PixelAt(ReadPixelBuffer(), 2 * byteIndex, 0) == BluePixel; }
    // A frame of SYNC=55AA FRAME=4: the marker and four bytes, `first` the first.
    static std::string M4(const char* first) { return std::string("\x55\xAA", 2) + first + std::string(3, '\0'); }
};

TEST_F(LiveFramesTest, AFrameWakesTheWindowAndIsDrawnWithoutATick) {
    Init("PORT=COM7 POS=HORZ FRAME=4");
    Arrive(std::string("\x01\x00", 2));
    EXPECT_EQ(FakeWakes(), 0) << "half a frame wakes nobody";
    Arrive(std::string("\x00\x00", 2));
    EXPECT_EQ(FakeWakes(), 1);
    EXPECT_FALSE(DotAt(0)) << "drawn before the window was woken";
    Send(WM_FRAMEREADY);
    EXPECT_TRUE(DotAt(0));
    EXPECT_EQ(FakeCaption(), Base) << "the caption changes on the tick only";
}

TEST_F(LiveFramesTest, TheNewestFrameWinsAndTheLastOneStays) {
    Init("PORT=COM7 POS=HORZ FRAME=4");
    // Three frames before the window gets to draw: one dot each, at byte 0, 1, 2.
    Arrive(std::string("\x01\x00\x00\x00" "\x00\x01\x00\x00" "\x00\x00\x01\x00", 12));
    EXPECT_EQ(FakeWakes(), 1) << "one wake for the frames waiting";
    Send(WM_FRAMEREADY);
    EXPECT_FALSE(DotAt(0));
    EXPECT_FALSE(DotAt(1));
    EXPECT_TRUE(DotAt(2));
    Send(WM_FRAMEREADY);  // a wake with nothing new changes nothing
    Send(WM_TIMER, PollTimerId);
    EXPECT_TRUE(DotAt(2)) << "the last frame stays";
    const FrameCounts counts = Live()->feed.Counts();
    EXPECT_EQ(counts.taken, 1u);
    EXPECT_EQ(counts.skipped, 2u);
}

// The closing line accounts for every frame that began: the one still being
// filled, and a complete one the end came before.
TEST_F(LiveFramesTest, TheClosingLineCountsEveryFrameThatBegan) {
    const struct {
        const char* name;
        std::vector<std::string> framesDrawnBetween;  // each arrives, then the window draws
        std::string last;                             // arrives, and the run ends
        const char* summary;
    } cases[] = {
        {"every frame drawn", {M4("\x01"), M4("\x02")}, "", "2 frames drawn, 0 skipped for newer ones, 0 cut short"},
        {"the end in the middle of a frame", {M4("\x01")}, std::string("\x55\xAA\x01", 3),
         "1 frames drawn, 0 skipped for newer ones, 1 cut short"},
        {"a complete frame not drawn yet", {M4("\x01")}, M4("\x02"),
         "1 frames drawn, 0 skipped for newer ones, 0 cut short, 1 complete but not drawn before the end"},
    };
    for (const auto& c : cases) {
        SetUp();
        Init("PORT=COM7 POS=HORZ FRAME=4 SYNC=55AA");
        for (const std::string& frame : c.framesDrawnBetween) {
            Arrive(frame);
            Send(WM_FRAMEREADY);
        }
        if (!c.last.empty()) Arrive(c.last);
        Send(WM_DESTROY);
        EXPECT_EQ(RunSummary(*run), c.summary) << c.name;
        run.reset();
        TearDown();
    }
}

TEST_F(LiveFramesTest, SaveKeepsAtMostOneFrameASecond) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("serialdots-test-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::string words = "PORT=COM7 POS=HORZ FRAME=4 SAVE=" + folder.string();
    const auto start = std::chrono::steady_clock::now();
    Init(words.c_str());
    for (int k = 0; k < 5; ++k) {
        Arrive(std::string(4, char(1 << k)));
        Send(WM_FRAMEREADY);
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    std::size_t saved = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) saved += entry.path().extension() == ".bin";
    // Five frames within a second keep one; a slow machine may have let a
    // second or more pass, and with it as many more.
    EXPECT_GE(saved, 1u);
    EXPECT_LE(saved, 1u + std::size_t(seconds.count()));
    EXPECT_EQ(run->ReceivedData, std::string(4, char(1 << 4))) << "the frame shown, for Ctrl+S";
    std::filesystem::remove_all(folder);
}

TEST_F(LiveFramesTest, TheTickShowsTheFrameRate) {
    Init("PORT=COM7 POS=HORZ FRAME=2");
    Send(WM_TIMER, PollTimerId);
    EXPECT_EQ(FakeCaption(), Base + "  (2 bytes, 0 frames/s)");
    for (int i = 0; i < 3; ++i) {
        Arrive(std::string("\x01\x00", 2));
        Send(WM_FRAMEREADY);
    }
    Send(WM_TIMER, PollTimerId);
    EXPECT_EQ(FakeCaption(), Base + "  (2 bytes, 3 frames/s)");
}

TEST_F(LiveFramesTest, SkipDropsTheFirstBytesOfEachFrame) {
    Init("PORT=COM7 POS=HORZ FRAME=3 SKIP=1");
    Arrive(std::string("\x01\x01\x00", 3));
    Send(WM_FRAMEREADY);
    EXPECT_TRUE(DotAt(0)) << "the frame's second byte is its first dot column";
    EXPECT_FALSE(DotAt(1));
}

TEST_F(LiveFramesTest, WithoutFrameTheIdleTurnAndTheWakeDoNothing) {
    Init("PORT=COM7 POS=HORZ");
    Arrive(std::string("\x01\x00\x00\x00", 4));
    Send(WM_FRAMEREADY);
    EXPECT_FALSE(Live());
    EXPECT_EQ(FakeDeviceNamed("COM7").queue.size(), 4u) << "the bytes wait for the receive cycle";
    EXPECT_EQ(FakeWakes(), 0);
    EXPECT_FALSE(DotAt(0));
}

TEST_F(LiveFramesTest, APortThatDoesNotOpenStartsNoFrames) {
    FakeDeviceNamed("COM7").openError = 2;
    Init("PORT=COM7 FRAME=4");
    EXPECT_FALSE(Live()->streaming);
    Send(WM_ENTERIDLE, MSGF_DIALOGBOX);
    Send(WM_TIMER, PollTimerId);
    EXPECT_EQ(FakeCaption(), "Graphic serial data test - Unable to open Comport: COM7");
}

// A port that will not stream is no source of frames: said, taken as lost,
// and looked for again on the next tick, when it streams.
TEST_F(LiveFramesTest, APortThatWillNotStreamIsSaidLostAndTriedAgain) {
    FakeDevice& dev = FakeDeviceNamed("COM7");
    dev.streamFails = true;
    Init("PORT=COM7 POS=HORZ FRAME=4");
    EXPECT_FALSE(Live()->streaming);
    EXPECT_EQ(FakeCaption(), Base + "  (port lost, waiting for it)");
    const auto& log = FakeDeviceLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "tell COM7: cannot take its bytes as they arrive (error 31)"), log.end());
    EXPECT_FALSE(dev.open) << "closed, so that its name can be opened again";
    dev.streamFails = false;
    Send(WM_TIMER, PollTimerId);
    EXPECT_TRUE(Live()->streaming);
    EXPECT_EQ(FakeCaption(), Base);
    Arrive(std::string("\x01\x00\x00\x00", 4));
    Send(WM_FRAMEREADY);
    EXPECT_TRUE(DotAt(0));
}

}  // namespace

// Picture files as frames: a BMP that does not decode (its header names 7
// bits a pixel) is counted and the newest good picture stays; the
// inspector names the frame shown, its number and where it began.
namespace {

std::string Bmp2x2(char blue, int bitsPerPixel = 24) {
    auto le = [](std::uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char(v >> (8 * i) & 0xFF);
        return s;
    };
    const std::string row = std::string(1, blue) + "\x10\x20" + "\x30\x40\x50" + std::string(2, '\0');
    return "BM" + le(14 + 40 + 16, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(2, 4) + le(2, 4) + le(1, 2) +
           le(std::uint32_t(bitsPerPixel), 2) + le(0, 4) + le(16, 4) + le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4) +
           row + row;
}

class PictureFilesTest : public LiveFramesTest {
protected:
    // The colour at the picture's top-left, 0x00RRGGBB.
    static std::uint32_t TopLeft() { return PixelAt(ReadPixelBuffer(), 0, 0); }
};

TEST_F(PictureFilesTest, AFrameThatDoesNotDecodeIsCountedAndTheGoodOneStays) {
    Init("PORT=COM7 PIXEL=BMP");
    const std::string good = Bmp2x2('\x7F'), bad = Bmp2x2('\x01', 7);
    Arrive("log" + good);
    Send(WM_FRAMEREADY);
    const std::uint32_t shown = TopLeft();
    EXPECT_EQ(shown, 0x20107Fu) << "the BMP's first pixel, stored blue, green, red";
    Arrive(bad);
    Send(WM_FRAMEREADY);
    EXPECT_EQ(TopLeft(), shown) << "the corrupt frame replaced the good picture";
    EXPECT_EQ(Live()->feed.Counts().undecoded, 1u);
    EXPECT_EQ(run->ReceivedData, good) << "Ctrl+S keeps the good frame's bytes";

    Send(WM_VIEWKEY, WParam(ViewKey::Inspect), 0);
    Send(WM_VIEWPOINTER, WParam(PointerAction::Move), PositionParam(5, 5));
    EXPECT_NE(FakeCaption().find("  [BMP frame 1, at byte 3 of the stream, 70 bytes]"), std::string::npos)
        << FakeCaption();
    EXPECT_EQ(run->source->Summary().value_or(""), "1 frames drawn, 0 skipped for newer ones, 0 cut short, 1 corrupt");
}

}  // namespace
