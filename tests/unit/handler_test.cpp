// The receive cycle driven tick by tick: captions, burst detection, drawing,
// failure handling and the close, over a recording shell and a scripted port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/handler.h"
#include "fake_device.h"
#include "surface_fixture.h"

std::string& FakeCaption();

namespace {

const std::string Title = "Graphic serial data test";

class HandlerTest : public SurfaceTest {
protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        ClearSurface(BackgroundColour);
        ResetFakeDevices();
        Application() = ApplicationState{};
        Application().MainDialogHandle = window;
        FakeCaption() = Title;
    }
    void TearDown() override {
        Send(WM_DESTROY);
        SurfaceTest::TearDown();
    }

    LResult Send(MessageId message, WParam wParam = 0, LParam lParam = 0) {
        return MainDialogHandler(window, message, wParam, lParam);
    }
    void Init(const char* options) {
        SetOptionText(OptionText(options, options + std::strlen(options)));
        Send(WM_INITDIALOG, reinterpret_cast<WParam>(window), 0);
        Send(WM_SIZE, 0, LParam(620 | (500 << 16)));
    }
    void Tick() { Send(WM_TIMER, PollTimerId, 0); }
    static bool Logged(const std::string& entry) {
        const auto& log = FakeDeviceLog();
        return std::find(log.begin(), log.end(), entry) != log.end();
    }
    static std::ptrdiff_t Position(const std::string& entry) {
        const auto& log = FakeDeviceLog();
        return std::find(log.begin(), log.end(), entry) - log.begin();
    }

    WindowHandle window = reinterpret_cast<WindowHandle>(std::uintptr_t(0x4242));
};

TEST_F(HandlerTest, CaptionAfterOpen) {
    struct Case {
        const char* options;
        const char* failingDevice;
        std::string caption;
    };
    const Case cases[] = {
        {"", nullptr, Title + " - Port: COM3 , Baudrate: 115200"},
        {"PORT=COM7 BAUD=9600", nullptr, Title + " - Port: COM7 , Baudrate: 9600"},
        {"PORT=COM7 BAUD=-300", nullptr, Title + " - Port: COM7 , Baudrate: -300"},
        {"PORT=COM4", "COM4", Title + " - Unable to open Comport: COM4"},
        {"PORT", nullptr, Title + " - Unable to open Comport: "},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.failingDevice) FakeDeviceNamed(c.failingDevice).openError = 2;
        Init(c.options);
        EXPECT_EQ(FakeCaption(), c.caption) << c.options;
        EXPECT_EQ(Application().CaptionBase, c.caption) << c.options;
        EXPECT_NE(Application().SerialPort, 0) << "a number is handed out even when the open fails";
        Send(WM_DESTROY);
    }
}

TEST_F(HandlerTest, TimerStartsBeforeThePortOpensAndSettingsGoInOrder) {
    Init("PORT=COM7 BAUD=9600");
    EXPECT_LT(Position("timer start 4294967021 250"), Position("open COM7"));
    const std::vector<std::pair<PortOption, std::int32_t>> order = {
        {PortOption::LineSpeed, 9600}, {PortOption::ReceiveBufferSize, 20000}, {PortOption::BreakState, 0},
        {PortOption::StopBitCode, 0},  {PortOption::HandshakingOff, 0},        {PortOption::DataBits, 8},
    };
    EXPECT_EQ(FakeDeviceNamed("COM7").applied, order);
}

TEST_F(HandlerTest, BurstIsTakenOnTheSecondTickAndDrawn) {
    Init("PORT=COM7 POS=HORZ");
    const std::string burst = std::string(99, '\0') + "\x01";
    FakeDeviceNamed("COM7").Receive(burst);
    Tick();
    EXPECT_EQ(Application().LastQueueCount, 100);
    EXPECT_EQ(FakeCaption(), Application().CaptionBase) << "nothing is read on the first tick";
    Tick();
    EXPECT_EQ(FakeCaption(), Application().CaptionBase + "  (100 bytes)");
    EXPECT_EQ(Application().ReceivedData, burst);
    EXPECT_EQ(Application().LastQueueCount, 0);
    // Byte 99 in the horizontal layout: dot column 99, pixel column 198.
    EXPECT_EQ(PixelAt(ReadPixelBuffer(), 198, 0), BluePixel);
    EXPECT_EQ(PixelAt(ReadPixelBuffer(), 0, 0), BackgroundPixel);
}

// The words' values reach the port and the drawing: the queue size as the
// receive buffer setting, the geometry in every burst drawn; the caption
// counts the header that SKIP drops.
TEST_F(HandlerTest, QueueAndGeometryReachThePortAndTheDrawing) {
    Init("PORT=COM7 QUEUE=16777216 POS=ROWS WIDTH=16 SCALE=1 SKIP=2");
    const auto& applied = FakeDeviceNamed("COM7").applied;
    ASSERT_GE(applied.size(), 2u);
    EXPECT_EQ(applied[1], std::make_pair(PortOption::ReceiveBufferSize, std::int32_t(16777216)));
    FakeDeviceNamed("COM7").Receive(std::string("\xFF\xFF\x80\x00\x00\x01", 6));
    Tick();
    Tick();
    EXPECT_EQ(FakeCaption(), Application().CaptionBase + "  (6 bytes)");
    const std::string picture = ReadPixelBuffer();
    EXPECT_EQ(PixelAt(picture, 0, 0), BluePixel) << "row 0, most significant bit first";
    EXPECT_EQ(PixelAt(picture, 15, 1), BluePixel) << "row 1 starts 2 bytes on";
    EXPECT_EQ(PixelAt(picture, 1, 0), BackgroundPixel) << "the 0xFF header is not drawn";
}

TEST_F(HandlerTest, BurstStillGrowingIsNotRead) {
    Init("PORT=COM7");
    FakeDevice& dev = FakeDeviceNamed("COM7");
    dev.Receive(std::string(50, 'a'));
    Tick();
    dev.Receive(std::string(50, 'b'));
    Tick();
    EXPECT_TRUE(dev.readRequests.empty());
    EXPECT_EQ(Application().LastQueueCount, 100);
    Tick();
    EXPECT_EQ(Application().ReceivedData, std::string(50, 'a') + std::string(50, 'b'))
        << "two bursts inside one period are one";
}

TEST_F(HandlerTest, QuietTicksKeepTheLastPictureAndCaption) {
    Init("PORT=COM7");
    FakeDevice& dev = FakeDeviceNamed("COM7");
    dev.Receive(std::string(3, '\xFF'));
    Tick();
    Tick();
    const std::string caption = FakeCaption();
    const std::string picture = ReadPixelBuffer();
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(FakeCaption(), caption);
    EXPECT_EQ(ReadPixelBuffer(), picture);
    dev.Receive("\x01");
    Tick();
    Tick();
    EXPECT_EQ(FakeCaption(), Application().CaptionBase + "  (1 bytes)") << "the count never accumulates";
}

TEST_F(HandlerTest, LineErrorDelaysTheBurstByTwoTicks) {
    Init("PORT=COM7");
    FakeDevice& dev = FakeDeviceNamed("COM7");
    dev.Receive("0123456789");
    Tick();
    dev.pendingErrors = CE_FRAME_FLAG;
    Tick();
    EXPECT_EQ(Application().LastQueueCount, 0);
    Tick();
    EXPECT_TRUE(dev.readRequests.empty());
    Tick();
    EXPECT_EQ(Application().ReceivedData, "0123456789");
}

TEST_F(HandlerTest, ShortReadShowsTheCountAskedFor) {
    Init("PORT=COM7");
    FakeDevice& dev = FakeDeviceNamed("COM7");
    dev.Receive("abcde");
    dev.readGivesNothing = true;
    Tick();
    Tick();
    EXPECT_EQ(FakeCaption(), Application().CaptionBase + "  (5 bytes)");
    EXPECT_EQ(Application().ReceivedData, "");
}

TEST_F(HandlerTest, FailedSettingLeavesThePortReadable) {
    FakeDevice& dev = FakeDeviceNamed("COM7");
    dev.optionFails = true;
    dev.failingOption = PortOption::LineSpeed;
    Init("PORT=COM7 BAUD=12345");
    EXPECT_EQ(FakeCaption(), Title + " - Unable to open Comport: COM7");
    EXPECT_TRUE(dev.applied.empty()) << "no setting after the failing one";
    dev.Receive("\x01\x02");
    Tick();
    Tick();
    EXPECT_EQ(FakeCaption(), Title + " - Unable to open Comport: COM7  (2 bytes)");
    EXPECT_EQ(PixelAt(ReadPixelBuffer(), 0, 0), BluePixel);
}

TEST_F(HandlerTest, FailedOpenMeansQuietTicksAndNoClose) {
    FakeDeviceNamed("COM4").openError = 2;
    Init("PORT=COM4");
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(Application().LastQueueCount, 0);
    Send(WM_DESTROY);
    EXPECT_TRUE(Logged("timer stop 4294967021"));
    EXPECT_FALSE(Logged("close"));
}

TEST_F(HandlerTest, DestroyStopsTheTimerAndClosesThePortOnce) {
    Init("PORT=COM7");
    Send(WM_DESTROY);
    EXPECT_TRUE(Logged("timer stop 4294967021"));
    EXPECT_EQ(FakeDeviceNamed("COM7").closes, 1);
    EXPECT_FALSE(FakeDeviceNamed("COM7").open);
}

TEST_F(HandlerTest, EveryEventIsLeftToTheDefaultHandling) {
    const MessageId messages[] = {WM_INITDIALOG, WM_SIZE,  WM_TIMER,      WM_DRAWITEM, WM_SYSCOMMAND,
                                  WM_COMMAND,    WM_CLOSE, WM_NCDESTROY, WM_DESTROY};
    SetOptionText(OptionText());
    for (MessageId message : messages) EXPECT_EQ(Send(message, message == WM_SYSCOMMAND ? SC_CLOSE : 0), 0) << message;
}

}  // namespace
