// The receive cycle driven tick by tick: captions, burst detection, drawing,
// failure handling and the close, over a recording shell and a scripted port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "display/pixel_buffer.h"
#include "display/png.h"
#include "printer/roll_picture.h"
#include "roll_oracles.h"
#include "run/saving.h"
#include "run_fixture.h"
#include "serial/failure_text.h"
#include "shell/shell.h"
#include "run/sources.h"

std::function<void()>& FakePresentHook();

namespace {

bool Logged(const std::string& entry) {
    const auto& log = FakeDeviceLog();
    return std::find(log.begin(), log.end(), entry) != log.end();
}

std::ptrdiff_t Position(const std::string& entry) {
    const auto& log = FakeDeviceLog();
    return std::find(log.begin(), log.end(), entry) - log.begin();
}

using HandlerTest = RunTest;

// The line the user is told about a failed open or setting.
std::string Told(const char* port, int error, std::optional<PortOption> option = std::nullopt, std::int32_t value = 0) {
    PortFailure failure;
    failure.error = error;
    failure.opening = !option;
    failure.option = option.value_or(PortOption::LineSpeed);
    failure.value = option ? value : 0;
    return "tell " + PortFailureText(port, failure);
}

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
        EXPECT_EQ(run->caption.base, c.caption) << c.options;
        EXPECT_NE(run->SerialPort, 0) << "a number is handed out even when the open fails";
        TearDown();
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

// The run draws on the surface it was handed (the shell's, for its window),
// whichever surface is current.
TEST_F(HandlerTest, PicturesGoToTheSurfaceTheRunWasHanded) {
    const auto own = GraphicSurface::Memory(SurfaceWidth, SurfaceHeight);
    own->Clear(BackgroundColour);
    const std::string current = ReadPixelBuffer();
    run = std::make_unique<::Run>(ReadOptions(Words("PORT=COM7 POS=HORZ")), WindowOutput(window, own.get()), MakePictureSource);
    Send(WM_INITDIALOG, reinterpret_cast<WParam>(window), 0);
    FakeDeviceNamed("COM7").Receive(std::string(99, '\0') + "\x01");
    Tick();
    Tick();
    EXPECT_EQ(PixelAt(own->ReadPixels(), 198, 0), BluePixel);
    EXPECT_EQ(ReadPixelBuffer(), current) << "the current surface is another one, and untouched";
    Send(WM_DESTROY);
    run.reset();
}

TEST_F(HandlerTest, BurstIsTakenOnTheSecondTickAndDrawn) {
    Init("PORT=COM7 POS=HORZ");
    const std::string burst = std::string(99, '\0') + "\x01";
    FakeDeviceNamed("COM7").Receive(burst);
    Tick();
    EXPECT_EQ(Bursts().lastQueueCount, 100);
    EXPECT_EQ(FakeCaption(), run->caption.base) << "nothing is read on the first tick";
    Tick();
    EXPECT_EQ(FakeCaption(), run->caption.base + "  (100 bytes)");
    EXPECT_EQ(run->ReceivedData, burst);
    EXPECT_EQ(Bursts().lastQueueCount, 0);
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
    EXPECT_EQ(FakeCaption(), run->caption.base + "  (6 bytes)");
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
    EXPECT_EQ(Bursts().lastQueueCount, 100);
    Tick();
    EXPECT_EQ(run->ReceivedData, std::string(50, 'a') + std::string(50, 'b'))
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
    EXPECT_EQ(FakeCaption(), run->caption.base + "  (1 bytes)") << "the count never accumulates";
}

TEST_F(HandlerTest, LineErrorDelaysTheBurstByTwoTicks) {
    Init("PORT=COM7");
    FakeDevice& dev = FakeDeviceNamed("COM7");
    dev.Receive("0123456789");
    Tick();
    dev.pendingErrors = CE_FRAME_FLAG;
    Tick();
    EXPECT_EQ(Bursts().lastQueueCount, 0);
    Tick();
    EXPECT_TRUE(dev.readRequests.empty());
    Tick();
    EXPECT_EQ(run->ReceivedData, "0123456789");
}

TEST_F(HandlerTest, ShortReadShowsTheCountAskedFor) {
    Init("PORT=COM7");
    FakeDevice& dev = FakeDeviceNamed("COM7");
    dev.Receive("abcde");
    dev.readGivesNothing = true;
    Tick();
    Tick();
    EXPECT_EQ(FakeCaption(), run->caption.base + "  (5 bytes)");
    EXPECT_EQ(run->ReceivedData, "");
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
    EXPECT_EQ(Bursts().lastQueueCount, 0);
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

// The log from the given entry on, without the timer's entries.
std::vector<std::string> LogFrom(std::size_t first) {
    const auto& log = FakeDeviceLog();
    return std::vector<std::string>(log.begin() + std::ptrdiff_t(std::min(first, log.size())), log.end());
}

TEST_F(HandlerTest, ALostPortIsDrawnClosedWaitedForAndReopenedWithTheSameSettings) {
    Init("PORT=COM7 BAUD=9600");
    FakeDevice& dev = FakeDeviceNamed("COM7");
    const std::string base = run->caption.base;
    const auto settings = dev.applied;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // A burst that arrived in full, then the far end went away.
        const std::string burst(40 + round, char(round));
        dev.Receive(burst);
        dev.gone = true;
        const std::size_t mark = FakeDeviceLog().size();
        Tick();  // the loss is reported: count 0
        Tick();  // the burst's count
        Tick();  // unchanged: read, drawn, and the device closed at once
        EXPECT_EQ(run->ReceivedData, burst);
        EXPECT_EQ(LogFrom(mark), (std::vector<std::string>{
                                     "caption " + base + "  (" + std::to_string(burst.size()) + " bytes)",
                                     "close",
                                     "caption " + base + "  (port lost, waiting for it)",
                                     "tell COM7: gone, waiting for it to come back",
                                 }));
        EXPECT_FALSE(dev.open);
        // Not there yet: only looked for, never opened.
        dev.present = false;
        const int opens = dev.opens;
        Tick();
        Tick();
        EXPECT_EQ(dev.opens, opens);
        EXPECT_EQ(FakeCaption(), base + "  (port lost, waiting for it)");
        // Back: opened once more with the same settings, the caption as before the loss.
        dev.present = true;
        dev.applied.clear();
        Tick();
        EXPECT_EQ(dev.opens, opens + 1);
        EXPECT_TRUE(dev.open);
        EXPECT_EQ(dev.applied, settings);
        EXPECT_EQ(FakeCaption(), base);
        EXPECT_TRUE(Logged("tell COM7: back"));
        // The next burst is drawn whole.
        const std::string next(300, '\x81');
        dev.Receive(next);
        Tick();
        Tick();
        EXPECT_EQ(FakeCaption(), base + "  (300 bytes)");
        EXPECT_EQ(run->ReceivedData, next);
    }
    EXPECT_EQ(dev.opens, 3) << "every open found the device free: none while the last was alive";
}

TEST_F(HandlerTest, AGonePortWithNothingLeftIsClosedOnTheNextTick) {
    Init("PORT=COM7");
    FakeDevice& dev = FakeDeviceNamed("COM7");
    dev.gone = true;
    Tick();
    EXPECT_FALSE(dev.open);
    EXPECT_EQ(FakeCaption(), run->caption.base + "  (port lost, waiting for it)");
    Send(WM_DESTROY);
    EXPECT_EQ(dev.closes, 1) << "a lost port is not closed twice";
}

TEST_F(HandlerTest, APortThatReturnsRefusingASettingIsTakenAsAtStart) {
    Init("PORT=COM7 BAUD=9600");
    FakeDevice& dev = FakeDeviceNamed("COM7");
    dev.gone = true;
    Tick();
    dev.optionFails = true;
    dev.failingOption = PortOption::LineSpeed;
    Tick();
    EXPECT_EQ(FakeCaption(), Title + " - Unable to open Comport: COM7");
    EXPECT_TRUE(Logged(Told("COM7", 22, PortOption::LineSpeed, 9600)));
    const int opens = dev.opens;
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(dev.opens, opens) << "retried no further";
    EXPECT_TRUE(dev.open) << "it stays open for reading, as at start";
    dev.Receive("\x01");
    Tick();
    Tick();
    EXPECT_EQ(FakeCaption(), Title + " - Unable to open Comport: COM7  (1 bytes)");
}

// The speed the port refused is told with the word that gave it and how its
// text was read; the caption stays the failure caption.
TEST_F(HandlerTest, ARefusedSpeedIsToldWithItsWordAsRead) {
    FakeDevice& dev = FakeDeviceNamed("COM4");
    dev.optionFails = true;
    dev.failingOption = PortOption::LineSpeed;
    Init("PORT=COM4 BAUD=abc");
    PortFailure failure;
    failure.error = 22;
    failure.opening = false;
    failure.option = PortOption::LineSpeed;
    EXPECT_EQ(run->settings.BaudRate, 0);
    // As typed on POSIX; Windows upper-cases the whole word.
    std::string word = "BAUD=abc";
    if constexpr (!std::is_same_v<OptionChar, char>) UpperCaseBytes(word);
    const std::string told = PortFailureText("COM4", failure, word);
    EXPECT_NE(told.find(" (" + word + " reads as 0): "), std::string::npos) << told;
    EXPECT_TRUE(Logged("tell " + told)) << told;
    EXPECT_EQ(FakeCaption(), Title + " - Unable to open Comport: COM4");
}

TEST_F(HandlerTest, EachFailureIsExplainedOnce) {
    struct Case {
        const char* options;
        int openError;
        bool settingFails;
        PortOption failing;
        std::string told;
    };
    const Case cases[] = {
        {"PORT=COM4", 13, false, {}, Told("COM4", 13)},
        {"PORT=COM4", 2, false, {}, Told("COM4", 2)},
        {"PORT=COM4 BAUD=250000", 0, true, PortOption::LineSpeed, Told("COM4", 22, PortOption::LineSpeed, 250000)},
        {"PORT=COM4", 0, true, PortOption::DataBits, Told("COM4", 22, PortOption::DataBits, 8)},
        {"PORT=COM4", 0, false, {}, ""},
    };
    for (const Case& c : cases) {
        SetUp();
        FakeDevice& dev = FakeDeviceNamed("COM4");
        dev.openError = c.openError;
        dev.optionFails = c.settingFails;
        dev.failingOption = c.failing;
        Init(c.options);
        const auto& log = FakeDeviceLog();
        const auto told = std::count_if(log.begin(), log.end(), [](const std::string& e) { return e.rfind("tell", 0) == 0; });
        EXPECT_EQ(told, c.told.empty() ? 0 : 1) << c.options;
        if (!c.told.empty()) {
            EXPECT_TRUE(Logged(c.told)) << c.told;
        }
        TearDown();
    }
}

// Saving: SAVE=DIR saves each burst after drawing it, Ctrl+S the picture
// shown; the files hold the picture as drawn and the bytes as received.
class SavingTest : public HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        folder_ = std::filesystem::temp_directory_path() /
                  ("handler_save_test-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    }
    void TearDown() override {
        HandlerTest::TearDown();
        std::filesystem::remove_all(folder_);
    }
    std::vector<std::filesystem::path> Saved(const char* extension) const {
        std::vector<std::filesystem::path> files;
        if (!std::filesystem::exists(folder_)) return files;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            if (entry.path().extension() == extension) files.push_back(entry.path());
        // In the order they were saved: by time, then the "-2", "-3", ... of
        // later saves in the same millisecond, which a plain sort puts first.
        const auto order = [](const std::filesystem::path& file) {
            // (A receipt saved cut ends in "-cut", after the number.)
            const std::string stem = file.stem().string();
            const std::size_t timed = std::string("serialdots-YYYYMMDD-HHMMSS-mmm").size();
            const bool numbered = stem.size() > timed + 1 && std::isdigit(static_cast<unsigned char>(stem[timed + 1]));
            return std::pair(stem.substr(0, timed), numbered ? std::stoi(stem.substr(timed + 1)) : 1);
        };
        std::sort(files.begin(), files.end(), [&](const auto& a, const auto& b) { return order(a) < order(b); });
        return files;
    }
    static std::string Slurp(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void Burst(const std::string& bytes) {
        FakeDeviceNamed("COM7").Receive(bytes);
        Tick();
        Tick();
    }
    std::string Words(const std::string& more) const { return "PORT=COM7 SAVE=" + folder_.string() + " " + more; }
    std::filesystem::path folder_;
};

TEST_F(SavingTest, EachBurstIsSavedAsDrawnWithItsBytes) {
    const std::string words = Words("POS=HORZ");
    Init(words.c_str());
    const std::string first = std::string(10, '\xFF'), second("\x00\x01\x0A\x0D", 4);
    Burst(first);
    const std::string firstPicture = PixelBufferToPng(ReadPixelBuffer());
    Burst(second);
    const auto pngs = Saved(".png"), bins = Saved(".bin");
    ASSERT_EQ(pngs.size(), 2u);
    ASSERT_EQ(bins.size(), 2u);
    EXPECT_EQ(Slurp(bins[0]), first);
    EXPECT_EQ(Slurp(bins[1]), second);
    EXPECT_EQ(Slurp(pngs[0]), firstPicture);
    EXPECT_EQ(Slurp(pngs[1]), PixelBufferToPng(ReadPixelBuffer()));
    EXPECT_FALSE(Logged("not saved ")) << "nothing to report";
}

// Saving takes tens of milliseconds: the picture reaches the screen first.
TEST_F(SavingTest, ThePictureIsShownBeforeItIsSaved) {
    std::size_t savedWhenShown = 99;
    FakePresentHook() = [&] { savedWhenShown = Saved(".png").size(); };
    const std::string words = Words("");
    Init(words.c_str());
    Burst("\x01");
    FakePresentHook() = nullptr;
    EXPECT_EQ(savedWhenShown, 0u);
    EXPECT_EQ(Saved(".png").size(), 1u);
}

// A present may wait for the display; the file keeps the moment its picture
// was drawn, so live frames saved a second apart are a second apart by name.
TEST_F(SavingTest, AFileIsNamedForTheMomentItsPictureWasDrawnNotForTheEndOfItsPresent) {
    std::string stemWhenPresenting;
    FakePresentHook() = [&] {
        stemWhenPresenting = CaptureStem(LocalTimeOf(std::chrono::system_clock::now()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the display keeps the present waiting
    };
    const std::string words = Words("");
    Init(words.c_str());
    Burst("\x01");
    FakePresentHook() = nullptr;
    const auto pngs = Saved(".png");
    ASSERT_EQ(pngs.size(), 1u);
    EXPECT_LE(pngs[0].stem().string(), stemWhenPresenting);
}

TEST_F(SavingTest, WithoutSaveNothingIsWrittenUntilCtrlS) {
    Init("PORT=COM7");
    Burst("\x55");
    EXPECT_FALSE(std::filesystem::exists(folder_));
    // Ctrl+S without SAVE saves into the current folder.
    const auto here = std::filesystem::current_path();
    std::filesystem::create_directories(folder_);
    std::filesystem::current_path(folder_);
    Send(WM_COMMAND, SaveCommandId, 0);
    std::filesystem::current_path(here);
    ASSERT_EQ(Saved(".bin").size(), 1u);
    EXPECT_EQ(Slurp(Saved(".bin")[0]), "\x55");
    EXPECT_EQ(Slurp(Saved(".png")[0]), PixelBufferToPng(ReadPixelBuffer()));
}

TEST_F(SavingTest, CtrlSSavesTheShownPictureIntoTheSaveFolder) {
    const std::string words = Words("");
    Init(words.c_str());
    Burst("\x0F\xF0");
    Send(WM_COMMAND, SaveCommandId, 0);
    EXPECT_EQ(Saved(".bin").size(), 2u) << "the burst, and once more by Ctrl+S";
    Send(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(Saved(".bin").size(), 2u) << "other commands save nothing";
}

// Ctrl+S answers: the caption names the picture saved until a tick after a
// few seconds, and the user is told both files.
TEST_F(SavingTest, CtrlSNamesWhatItSavedInTheCaptionForAFewSeconds) {
    const std::string words = Words("");
    Init(words.c_str());
    Burst("\x0F\xF0");
    const std::string counted = run->caption.base + "  (2 bytes)";
    ASSERT_EQ(FakeCaption(), counted);
    Send(WM_COMMAND, SaveCommandId, 0);
    const auto pngs = Saved(".png"), bins = Saved(".bin");
    ASSERT_EQ(pngs.size(), 2u);
    const std::filesystem::path png = pngs[1], bin = bins[1];
    EXPECT_EQ(FakeCaption(), counted + "  (saved " + png.filename().string() + ")");
    // Both files, as the save named them (a folder's letter case and
    // separators are the platform's).
    const auto& log = FakeDeviceLog();
    const auto told =
        std::find_if(log.begin(), log.end(), [](const std::string& e) { return e.rfind("tell saved ", 0) == 0; });
    ASSERT_NE(told, log.end());
    const std::string files = told->substr(std::strlen("tell saved "));
    const std::size_t and_ = files.find(" and ");
    ASSERT_NE(and_, std::string::npos) << *told;
    EXPECT_TRUE(std::filesystem::equivalent(files.substr(0, and_), png)) << *told;
    EXPECT_TRUE(std::filesystem::equivalent(files.substr(and_ + 5), bin)) << *told;
    Tick();
    EXPECT_EQ(FakeCaption(), counted + "  (saved " + png.filename().string() + ")") << "it stays for a while";
    // The note's time is up (set back rather than waited for).
    ASSERT_TRUE(run->caption.passing);
    run->caption.passing->endsMs = FrameClockMs() - 1;
    Tick();
    EXPECT_EQ(FakeCaption(), counted) << "the next tick takes it away";
    EXPECT_FALSE(run->caption.passing);
}

// A note that took the saved note's place is not taken away with its time.
TEST_F(SavingTest, ANoteAfterCtrlSsOwnStaysWhenItsTimeIsUp) {
    const std::string words = Words("");
    Init(words.c_str());
    Burst("\x01");
    Send(WM_COMMAND, SaveCommandId, 0);
    ASSERT_TRUE(run->caption.passing);
    run->caption.note = "  (another note)";
    run->caption.passing->endsMs = FrameClockMs() - 1;
    Tick();
    EXPECT_EQ(run->caption.note, "  (another note)");
    EXPECT_FALSE(run->caption.passing);
}

TEST_F(SavingTest, AFolderThatCannotBeWrittenIsToldAndReceivingGoesOn) {
    std::filesystem::create_directories(folder_.parent_path());
    std::ofstream(folder_) << "a file where the folder should be";
    const std::string words = Words("");
    Init(words.c_str());
    Burst("\x01");
    const std::string counted = run->caption.base + "  (1 bytes)";
    // The fake shell answers as a shell without a terminal: in the caption.
    EXPECT_EQ(FakeCaption().rfind(counted + "  (not saved: ", 0), 0u) << FakeCaption();
    EXPECT_NE(FakeCaption().find("is not a folder"), std::string::npos) << FakeCaption();
    Burst("\x03\x07");
    EXPECT_EQ(run->ReceivedData, "\x03\x07") << "the receive cycle goes on";
    EXPECT_EQ(FakeCaption().rfind(run->caption.base + "  (2 bytes)  (not saved: ", 0), 0u) << FakeCaption();
    std::filesystem::remove(folder_);
}

// POS=ESCPOS: one printer for the run. A receipt sent in several bursts is
// the same receipt as sent at once; SAVE keeps each receipt when it is cut,
// and the one still printing at the end, as the PNG of its whole length
// and its bytes.
TEST_F(SavingTest, AReceiptInSeveralBurstsIsOneReceiptSavedWhenCut) {
    const std::string words = Words("POS=ESCPOS WIDTH=96");
    Init(words.c_str());
    const Geometry geometry = run->settings.geometry;
    const std::string raster("\x1dv0\x00\x01\x00\x02\x00\xff\x81", 10), cut("\x1dV\x00", 3);
    const std::string parts[] = {"AB", "C\n" + raster.substr(0, 6), raster.substr(6) + cut};
    std::string sent;
    for (const std::string& part : parts) {
        Burst(part);
        sent += part;
        // The window shows what a printer fed everything so far shows.
        EscPosPrinter once(96);
        once.Feed(sent);
        EXPECT_EQ(ReadPixelBuffer(), EscPosWindowPicture(once, geometry)) << "after " << sent.size() << " bytes";
    }
    ASSERT_EQ(Saved(".png").size(), 1u) << "the receipt is saved when it is cut";
    EXPECT_EQ(Slurp(Saved(".bin")[0]), sent);
    // The picture serialdots-render draws of the same bytes: to the cut's row.
    const EscPosPage whole = PrintEscPos(sent, geometry, 1000);
    EXPECT_EQ(Slurp(Saved(".png")[0]), PixelBufferToPng(EscPosPixelBuffer(whole, geometry)));

    Burst("\x1b@D");
    EXPECT_EQ(Saved(".png").size(), 1u) << "the next receipt is still printing";
    Send(WM_DESTROY);
    run.reset();
    ASSERT_EQ(Saved(".bin").size(), 2u) << "the end of the run saves it";
    EXPECT_EQ(Slurp(Saved(".bin")[1]), "\x1b@D");
}

// A receipt's PNG: its width and height from the IHDR chunk.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& png) {
    auto at = [&](std::size_t i) {
        return std::uint32_t(static_cast<unsigned char>(png.at(i))) << 24 |
               std::uint32_t(static_cast<unsigned char>(png.at(i + 1))) << 16 |
               std::uint32_t(static_cast<unsigned char>(png.at(i + 2))) << 8 |
               std::uint32_t(static_cast<unsigned char>(png.at(i + 3)));
    };
    return {at(16), at(20)};
}

std::string Repeat(const std::string& bytes, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += bytes;
    return all;
}

// The lines told to the user that start with `start`.
std::vector<std::string> ToldStarting(const std::string& start) {
    std::vector<std::string> lines;
    for (const std::string& entry : FakeDeviceLog())
        if (entry.rfind("tell " + start, 0) == 0) lines.push_back(entry);
    return lines;
}

// A receipt taller than a saved picture holds (32 MiB of pixels: 14563 rows
// of 576 dots), cut (a feed-heavy job) or still printing at the end (page
// after page), is saved as its first rows, "-cut" in its name and said;
// its bytes are saved whole.
TEST_F(SavingTest, AReceiptTallerThanAPictureHoldsIsSavedCutAndSaid) {
    const std::string feeds = "\x1b@TOP\n" + Repeat("\x1bJ\xff", 200) + "BOTTOM\n";
    const std::string page = std::string("\x1b@\x1bL\x1bW\x00\x00\x00\x00\x40\x02\x00\x40", 14) + "A" +
                             Repeat("\x1b\x0c", 4);  // 4 pages of 16384 rows, no cut
    struct Case {
        const char* what;
        std::string job;
        bool cutByTheJob;
    } cases[] = {{"51000 rows, cut", feeds + std::string("\x1dV\x00", 3), true},
                 {"65536 rows, printing at the end", page, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder_);
        const std::string words = Words("POS=ESCPOS");
        Init(words.c_str());
        Burst(c.job);
        if (!c.cutByTheJob) Send(WM_DESTROY);
        const auto pngs = Saved(".png");
        ASSERT_EQ(pngs.size(), 1u);
        EXPECT_EQ(pngs[0].stem().string().substr(pngs[0].stem().string().size() - 4), "-cut") << pngs[0];
        EXPECT_EQ(PngSize(Slurp(pngs[0])), std::make_pair(576u, 14563u));
        EXPECT_EQ(Slurp(Saved(".bin")[0]), c.job);
        const auto told = ToldStarting("SAVE: a receipt of ");
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(" rows was saved cut to rows 0 to 14563 (at most 14563 rows a picture): "),
                  std::string::npos)
            << told[0];
        // The file by its name: the folder may be spelled otherwise (Windows).
        const std::string name = pngs[0].filename().string();
        EXPECT_EQ(told[0].substr(told[0].size() - std::min(told[0].size(), name.size())), name) << told[0];
        if (c.cutByTheJob) Send(WM_DESTROY);
        run.reset();
        FakeDeviceLog().clear();
    }
}

// After a receipt fed past the rows the printer keeps (2^20), the next
// receipts are drawn and saved as they print, not blank.
TEST_F(SavingTest, AReceiptAfterOneTallerThanTheRowsKeptIsDrawnAndSaved) {
    const std::string words = Words("POS=ESCPOS WIDTH=8");
    Init(words.c_str());
    const std::string row("\x1dv0\x00\x01\x00\x01\x00\xff", 9), cut("\x1dV\x00", 3);
    Burst(row + Repeat("\x1bJ\xff", 4200) + cut);  // 1071001 rows
    Burst(row + cut);
    const auto pngs = Saved(".png");
    ASSERT_EQ(pngs.size(), 2u);
    EscPosPrinter alone(8);
    alone.Feed(row + cut);
    const EscPosReceipt receipt = alone.CutReceipts().at(0);
    EXPECT_EQ(Slurp(pngs[1]), PixelBufferToPng(EscPosRowsPixelBuffer(alone.Rows(receipt.top, receipt.bottom - receipt.top),
                                                                    run->settings.geometry)));
    const std::string shown = ReadPixelBuffer();
    bool dot = false;
    for (std::size_t at = PixelBufferHeaderSize; at + 4 <= shown.size(); at += 4)
        dot = dot || LoadLE32(shown.data() + at) == ColourToPixel(DotColour);
    EXPECT_TRUE(dot) << "the window shows the second receipt's row";
}

// A job declaring more than the printer holds is refused and said; the
// next job prints and is saved.
TEST_F(SavingTest, AJobDeclaringMoreThanThePrinterHoldsDoesNotSwallowTheNextOne) {
    const std::string words = Words("POS=ESCPOS WIDTH=96");
    Init(words.c_str());
    Burst(std::string("\x1d" "8L\xff\xff\xff\xff", 7));
    EXPECT_EQ(ToldStarting("printer: refused GS 8 at byte 0: it declares 4294967295 bytes").size(), 1u);
    const std::string next = std::string("\x1b@B\n\x1dV\x00", 7);
    Burst(next);
    ASSERT_EQ(Saved(".bin").size(), 1u);
    EXPECT_EQ(Slurp(Saved(".bin")[0]), std::string("\x1d" "8L\xff\xff\xff\xff", 7) + next);
}

// A burst larger than the queue: the queue keeps its first bytes and drops
// the rest as it comes. A count that saw bytes dropped saw bytes arriving:
// the burst is taken only at a tick that sees none come, so the rest is
// never a burst of its own, and what was dropped is said: in the caption
// (not with the original program's words alone, whose caption keeps its
// form) and on stderr, with the QUEUE that holds the whole burst.
TEST_F(HandlerTest, TheRestOfABurstTooLargeForTheQueueIsDroppedAndSaid) {
    struct Case {
        const char* words;
        std::string status;
    };
    const Case cases[] = {
        {"PORT=COM7 POS=ROWS WIDTH=64", "  (20000 bytes, 12000 more dropped)"},
        {"PORT=COM7", "  (20000 bytes)"},
    };
    for (const Case& c : cases) {
        ResetFakeDevices();
        FakeDeviceLog().clear();
        Init(c.words);
        FakeDevice& port = FakeDeviceNamed("COM7");
        const std::string burst = std::string(19999, '\x5A') + '\x01';
        port.Receive(burst);
        port.pendingErrors = CE_RXOVER_FLAG;
        port.pendingDropped = 5000;
        Tick();  // the overflow: the count fails
        port.pendingDropped = 3000;
        Tick();  // the count changed
        port.pendingDropped = 4000;
        Tick();  // the count is the same, but bytes still arrive
        EXPECT_TRUE(run->ReceivedData.empty()) << c.words << ": taken while its rest still came";
        Tick();
        EXPECT_EQ(run->ReceivedData, burst) << c.words;
        EXPECT_EQ(FakeCaption(), run->caption.base + c.status) << c.words;
        EXPECT_TRUE(Logged("tell COM7: a burst of 32000 bytes: the first 20000 drawn, 12000 dropped beyond "
                           "QUEUE=20000; QUEUE=32000 holds it"))
            << c.words;
        Send(WM_DESTROY);
        run.reset();
    }
}

// A driver that reports an overrun without a count (a Windows COM port's
// CE_RXOVER, a UART's CE_OVERRUN): the burst is taken as the count says,
// and its caption and stderr say that bytes were lost.
TEST_F(HandlerTest, AnOverrunTheDriverReportsIsSaid) {
    for (const std::uint32_t flag : {CE_RXOVER_FLAG, CE_OVERRUN_FLAG}) {
        ResetFakeDevices();
        FakeDeviceLog().clear();
        Init("PORT=COM7 QUEUE=4096");
        FakeDevice& port = FakeDeviceNamed("COM7");
        port.Receive(std::string(4096, '\x11'));
        port.pendingErrors = flag;
        Tick();
        Tick();
        Tick();
        EXPECT_EQ(run->ReceivedData.size(), 4096u);
        EXPECT_EQ(FakeCaption(), run->caption.base + "  (4096 bytes, bytes lost: the receive queue overran)") << flag;
        EXPECT_TRUE(Logged("tell COM7: the receive queue overran (QUEUE=4096): bytes of this burst were lost before "
                           "it was read"))
            << flag;
        port.Receive("\x01\x02");
        Tick();
        Tick();
        EXPECT_EQ(FakeCaption(), run->caption.base + "  (2 bytes)") << "the next burst lost nothing";
        Send(WM_DESTROY);
        run.reset();
    }
}

// A printer's stream is no burst held in a queue: the source holds its
// sender back when full, and each tick (or wake) feeds what has arrived
// at once, without waiting for the count to stand still. The caption
// counts the burst: what was drawn slice after slice while more waited.
TEST_F(HandlerTest, APrinterIsFedAsItsBytesComeAndCountsItsBurst) {
    Init("PORT=COM7 POS=ESCPOS WIDTH=96");
    FakeDevice& port = FakeDeviceNamed("COM7");
    EXPECT_TRUE(port.holdsSender) << "a full queue holds the sender back";
    const std::string parts[] = {"AB", "CD\n"};
    std::string sent;
    for (const std::string& part : parts) {
        port.Receive(part);
        sent += part;
        Tick();
        EXPECT_EQ(FakeCaption(), run->caption.base + "  (" + std::to_string(part.size()) + " bytes)")
            << "drawn on the first tick that sees it";
        EscPosPrinter once(96);
        once.Feed(sent);
        EXPECT_EQ(ReadPixelBuffer(), EscPosWindowPicture(once, run->settings.geometry)) << sent;
    }
    EXPECT_GT(FakeWakes(), 0) << "a slice that drew asks for the next";
}

// A serial line cannot hold its sender back: what its full queue dropped of
// a printer's stream is counted into the burst's caption and said once the
// printer has drawn all that waited.
TEST_F(HandlerTest, WhatAPrintersQueueDroppedIsSaid) {
    Init("PORT=COM7 POS=ESCPOS WIDTH=96");
    FakeDevice& port = FakeDeviceNamed("COM7");
    port.Receive(std::string(5000, 'A'));
    port.pendingDropped = 700;
    Tick();
    EXPECT_EQ(FakeCaption(), run->caption.base + "  (5000 bytes, 700 more dropped)");
    EXPECT_TRUE(Logged("tell COM7: a burst of 5700 bytes: the first 5000 drawn, 700 dropped beyond QUEUE=1048576; "
                       "QUEUE=5700 holds it"));
    port.Receive("B");
    Tick();
    EXPECT_EQ(FakeCaption(), run->caption.base + "  (1 bytes)") << "the next burst lost nothing";
}

// A job larger than one read is fed in slices, each continuing on the next
// wake; fed whole, it is the picture of a printer fed at once.
TEST_F(HandlerTest, ALargeJobIsFedInSlicesToTheSamePicture) {
    Init("PORT=COM7 POS=ESCPOS WIDTH=96");
    FakeDevice& port = FakeDeviceNamed("COM7");
    std::string job;
    for (int line = 0; job.size() < 200000; ++line) job += "line " + std::to_string(line) + "\n";
    port.Receive(job);
    Tick();
    for (int wake = 0; wake < 1000 && !port.queue.empty(); ++wake) Send(WM_FRAMEREADY);
    EXPECT_TRUE(port.queue.empty());
    EXPECT_EQ(FakeCaption(), run->caption.base + "  (" + std::to_string(job.size()) + " bytes)");
    EXPECT_EQ(Roll().printer.Stream(), job);
    EscPosPrinter once(96);
    once.Feed(job);
    EXPECT_EQ(ReadPixelBuffer(), EscPosWindowPicture(once, run->settings.geometry));
}

// Once the roll is longer than the window, the window shows its newest rows.
TEST_F(HandlerTest, ALongRollShowsItsNewestRows) {
    Init("PORT=COM7 POS=ESCPOS WIDTH=8");
    std::string tall("\x1dv0\x00\x01\x00\xf4\x01", 8);  // 500 rows
    for (int row = 0; row < 500; ++row) tall += row == 20 ? '\x80' : row == 499 ? '\x01' : '\x00';
    FakeDeviceNamed("COM7").Receive(tall);
    Tick();
    Tick();
    const std::string picture = ReadPixelBuffer();
    auto dot = [&](int x, int y) { return LoadLE32(picture.data() + PixelBufferHeaderSize + 4 * (y * 600 + x)); };
    EXPECT_EQ(dot(7, 479), ColourToPixel(DotColour)) << "the last row at the bottom";
    EXPECT_EQ(dot(0, 0), ColourToPixel(DotColour)) << "row 20 at the top";
}

// A long run lets go of the rows of cut receipts far above the window,
// and the window goes on showing the roll's end.
TEST_F(HandlerTest, ALongRollLetsGoOfOldReceiptsAboveTheWindow) {
    Init("PORT=COM7 POS=ESCPOS WIDTH=8");
    const std::string row("\x1dv0\x00\x01\x00\x01\x00\xff", 9), cut("\x1dV\x00", 3);
    std::string feed;
    for (int i = 0; i < 1100; ++i) feed += "\x1bJ\xff";  // 280500 rows
    const std::string sent = row + cut + feed + row + cut + row;
    FakeDeviceNamed("COM7").Receive(sent);
    Tick();
    Tick();
    const EscPosPrinter& printer = Roll().printer;
    EXPECT_GT(printer.FirstRowKept(), 0) << "the first receipt's rows are let go";
    EXPECT_LE(printer.FirstRowKept(), printer.Height() - 480) << "nothing the window shows";
    EscPosPrinter whole(8);
    whole.Feed(sent);
    EXPECT_EQ(ReadPixelBuffer(), EscPosWindowPicture(whole, run->settings.geometry));
    EXPECT_EQ(printer.Stream(), sent) << "the bytes stay";
}

TEST_F(HandlerTest, EveryEventIsLeftToTheDefaultHandling) {
    const MessageId messages[] = {WM_INITDIALOG, WM_SIZE,  WM_TIMER,      WM_DRAWITEM, WM_SYSCOMMAND,
                                  WM_COMMAND,    WM_CLOSE, WM_NCDESTROY, WM_DESTROY};
    Init("");
    for (MessageId message : messages) EXPECT_EQ(Send(message, message == WM_SYSCOMMAND ? SC_CLOSE : 0), 0) << message;
}

// ---------------------------------------------------------------- sources

OptionText Text(const char* ascii) { return OptionText(ascii, ascii + std::strlen(ascii)); }

// A port's name as the words read it: upper-cased on Windows.
std::string AsRead(std::string port) {
    if constexpr (!std::is_same_v<OptionChar, char>) UpperCaseBytes(port);
    return port;
}

// A pseudo-terminal named by its /dev/pts number is never looked for again:
// the next terminal opened anywhere gets that number, and taking it would
// take a stranger's terminal (another test's, a user's new shell). Nor is
// one waited for that is missing at start.
TEST_F(HandlerTest, APseudoTerminalByItsNumberIsNotLookedForOnceLost) {
    Init("PORT=/dev/pts/4");
    const std::string port = AsRead("/dev/pts/4");  // as the words read it (upper case on Windows)
    FakeDevice& dev = FakeDeviceNamed(port);
    dev.nameMayReturn = false;
    const std::string base = run->caption.base;
    dev.gone = true;
    Tick();
    EXPECT_FALSE(dev.open);
    EXPECT_EQ(FakeCaption(), base + "  (port lost)");
    EXPECT_TRUE(Logged("tell " + port + ": gone; not looked for: a pseudo-terminal's number goes to the next terminal "
                       "opened (a link to it is looked for)"));
    // Another terminal takes the number: it is not opened.
    dev.gone = false;
    dev.present = true;
    const int opens = dev.opens;
    const int looks = dev.presenceLooks;
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(dev.opens, opens);
    EXPECT_EQ(dev.presenceLooks, looks);
    EXPECT_FALSE(Logged("tell " + port + ": back"));
    EXPECT_EQ(FakeCaption(), base + "  (port lost)");
    Send(WM_DESTROY);
    EXPECT_EQ(dev.closes, 1);
    TearDown();

    SetUp();
    FakeDevice& missing = FakeDeviceNamed(AsRead("/dev/pts/9"));
    missing.nameMayReturn = false;
    missing.openError = 2;
    Init("PORT=/dev/pts/9");
    EXPECT_EQ(FakeCaption(), Title + " - Unable to open Comport: " + AsRead("/dev/pts/9"));
    missing.openError = 0;
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(missing.opens, 1);
    EXPECT_EQ(missing.presenceLooks, 0);
}

// A listener's connection that closes ends its burst: taken on the next
// tick, without the tick of an unchanged count that a port needs.
TEST_F(HandlerTest, ABurstItsSenderEndedIsTakenOnTheNextTick) {
    Init("PORT=listen:9100 POS=HORZ");
    FakeDevice& dev = FakeDeviceNamed(AsRead("listen:9100"));
    const std::string base = run->caption.base;
    EXPECT_EQ(base, Title + " - Port: " + AsRead("listen:9100") + " , Baudrate: 115200") << "the caption keeps its form";
    dev.Receive(std::string(22000, '\x55'));
    dev.ended = true;
    Tick();
    EXPECT_EQ(FakeCaption(), base + "  (22000 bytes)");
    EXPECT_EQ(run->ReceivedData.size(), 22000u);
    // The next connection's burst, still open: taken as on a port.
    dev.Receive("next");
    Tick();
    EXPECT_EQ(FakeCaption(), base + "  (22000 bytes)");
    Tick();
    EXPECT_EQ(FakeCaption(), base + "  (4 bytes)");
}

TEST_F(HandlerTest, WhatTheSourceDidOnItsOwnIsToldNamingThePortValue) {
    Init("PORT=listen:0.0.0.0:9100");
    FakeDevice& dev = FakeDeviceNamed(AsRead("listen:0.0.0.0:9100"));
    dev.notices.push_back({SourceEvent::ClosedForWaitingClient, "192.168.1.7:51000"});
    dev.notices.push_back({SourceEvent::ClosedIdleConnection, "[::1]:40000"});
    const std::size_t mark = FakeDeviceLog().size();
    Tick();
    const std::string port = AsRead("listen:0.0.0.0:9100");
    EXPECT_EQ(LogFrom(mark), (std::vector<std::string>{
                                 "tell " + port + ": closed the connection from 192.168.1.7:51000: nothing received "
                                                  "for 5 s while another client waits",
                                 "tell " + port + ": closed the connection from [::1]:40000: nothing received for 60 s",
                             }));
    Tick();
    EXPECT_EQ(FakeDeviceLog().size(), mark + 2) << "each told once";
}

// A source that is not there at start (a port plugged in later, a listener's
// port another program frees, a server that starts later) is looked for on
// every tick and taken as if it had opened at start; until then the caption
// says it could not be opened.
TEST_F(HandlerTest, ASourceMissingAtStartIsTriedAgainUntilItOpens) {
    const struct {
        const char* port;
        int openError;
    } cases[] = {{"COM4", 2}, {"listen:9100", 98}, {"tcp:127.0.0.1:2000", 111}, {"\\.\\pipe\\com_1", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        SetUp();
        const std::string port = AsRead(c.port);
        FakeDevice& dev = FakeDeviceNamed(port);
        dev.openError = c.openError;
        Init(std::string("PORT=") + c.port + " BAUD=9600");
        const std::string missing = Title + " - Unable to open Comport: " + port;
        EXPECT_EQ(FakeCaption(), missing);
        EXPECT_TRUE(Logged(Told(port.c_str(), c.openError)));
        // Not there: only looked for; there but still failing: tried, quietly.
        dev.present = false;
        Tick();
        EXPECT_EQ(dev.opens, 1);
        dev.present = true;
        const std::size_t mark = FakeDeviceLog().size();
        Tick();
        EXPECT_EQ(dev.opens, 2);
        EXPECT_EQ(LogFrom(mark), std::vector<std::string>{"open " + port}) << "a failure is told once";
        EXPECT_EQ(FakeCaption(), missing);
        // There now: opened with the run's settings, the usual caption.
        dev.openError = 0;
        Tick();
        ASSERT_TRUE(dev.open);
        ASSERT_FALSE(dev.applied.empty());
        EXPECT_EQ(dev.applied.front(), std::make_pair(PortOption::LineSpeed, 9600));
        EXPECT_TRUE(Logged("tell " + port + ": back"));
        const std::string base = Title + " - Port: " + port + " , Baudrate: 9600";
        EXPECT_EQ(FakeCaption(), base);
        dev.Receive("\x81\x42");
        Tick();
        Tick();
        EXPECT_EQ(FakeCaption(), base + "  (2 bytes)");
        EXPECT_EQ(run->ReceivedData, "\x81\x42");
        TearDown();
    }
}

// A name that can never open is not tried again: a disk file, a glob, a
// recording that is none; nor a port another program holds (taken the moment
// it lets go, it would be taken from the next program the user starts); a
// port that refused a setting stays open as it is.
TEST_F(HandlerTest, ANameThatCanNeverOpenIsNotTriedAgain) {
    const struct {
        const char* words;
        const char* port;
        int openError;
        DeviceKind kind;
        bool settingFails;
    } cases[] = {
        {"PORT=/tmp/capture.bin", "/tmp/capture.bin", 0, DeviceKind::DiskFile, false},
        {"PORT=COM*", "COM*", 0, DeviceKind::Other, false},
        {"PORT=replay:x.bin", "replay:x.bin", PortErrorNotRecording, DeviceKind::Other, false},
        {"PORT=COM4 BAUD=250000", "COM4", 0, DeviceKind::Other, true},
        {"PORT=COM5", "COM5", 16, DeviceKind::Other, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        SetUp();
        FakeDevice& dev = FakeDeviceNamed(AsRead(c.port));
        dev.openError = c.openError;
        dev.kind = c.kind;
        dev.optionFails = c.settingFails;
        Init(c.words);
        const int opens = dev.opens;
        const int looks = dev.presenceLooks;
        for (int i = 0; i < 3; ++i) Tick();
        EXPECT_EQ(dev.opens, opens);
        EXPECT_EQ(dev.presenceLooks, looks);
        EXPECT_FALSE(Logged("tell " + AsRead(c.port) + ": back"));
        TearDown();
    }
}

// A listener's connection that ends inside a command (a job cut off in an
// image's data) ends that command where it ended: the part that came is
// printed, the rest said to be missing, and the next connection's job is
// read from its first byte as commands, on the same roll with the same
// settings. The end may come with the job's bytes, after they were printed,
// or inside a burst.
TEST_F(HandlerTest, AConnectionThatEndsInsideACommandEndsThatCommandThere) {
    Init("PORT=listen:9100 POS=ESCPOS");
    const std::string port = AsRead("listen:9100");
    FakeDevice& dev = FakeDeviceNamed(port);
    // An image of 16 x 100 dots, cut after 50 of its 200 bytes.
    const std::string cutImage = std::string("\x1dv0\x00\x02\x00\x64\x00", 8) + std::string(50, '\xFF');
    const std::string job = "\x1b" "E\x01" "HELLO\n";  // emphasis on: a setting that carries on
    EscPosPrinter expected(Roll().printer.Width());
    std::uint64_t taken = 0;
    auto receive = [&](const std::string& bytes) {
        dev.Receive(bytes);
        taken += bytes.size();
    };
    auto ended = [&](const char* peer) { dev.notices.push_back({SourceEvent::ConnectionEnded, peer, taken}); };
    auto told = [&](const char* peer, std::size_t bytes, std::size_t from) {
        return "tell " + port + ": the connection from " + peer + " ended inside a command: its " +
               std::to_string(bytes) + " bytes from byte " + std::to_string(from) +
               " printed as far as they go, the rest is missing";
    };
    auto sameRoll = [&] {
        const EscPosPrinter& printer = Roll().printer;
        if (printer.Height() != expected.Height()) return false;
        const DotMask a = printer.Rows(0, printer.Height()), b = expected.Rows(0, expected.Height());
        for (std::int64_t y = 0; y < a.Down(); ++y)
            if (std::memcmp(a.Row(y), b.Row(y), a.Stride()) != 0) return false;
        return true;
    };
    // The end with the job's bytes: the burst is taken at once.
    receive(cutImage);
    ended("10.0.0.1:5000");
    dev.ended = true;
    Tick();
    dev.ended = false;
    expected.Feed(cutImage);
    expected.EndOfConnection();
    EXPECT_TRUE(Logged(told("10.0.0.1:5000", cutImage.size(), 0)));
    receive(job);
    Tick();
    Tick();
    expected.Feed(job);
    EXPECT_TRUE(sameRoll()) << "the next job is printed as text, not taken as image data";
    // The end after the bytes were printed: the command ends on that tick.
    receive(cutImage);
    Tick();
    Tick();
    const std::int64_t before = Roll().printer.Height();
    ended("10.0.0.2:5001");
    Tick();
    expected.Feed(cutImage);
    expected.EndOfConnection();
    EXPECT_TRUE(Logged(told("10.0.0.2:5001", cutImage.size(), cutImage.size() + job.size())));
    EXPECT_GT(Roll().printer.Height(), before) << "the part that came is printed then";
    EXPECT_TRUE(sameRoll());
    // Two connections' bytes in one burst.
    receive(cutImage);
    ended("10.0.0.3:5002");
    receive(job);
    Tick();
    Tick();
    expected.Feed(cutImage);
    expected.EndOfConnection();
    expected.Feed(job);
    EXPECT_TRUE(sameRoll());
    EscPosPrinter unended(Roll().printer.Width());
    unended.Feed(Roll().printer.Stream());
    EXPECT_NE(unended.Height(), expected.Height()) << "without the ends the same bytes print otherwise";
}

TEST_F(HandlerTest, ANameTheSourceMadeIsTheCaptionsPortAndOneLineOnStdout) {
    FakeDeviceNamed(AsRead("pty")).madeName = "/dev/pts/7";
    ::testing::internal::CaptureStdout();
    Init("PORT=pty");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "/dev/pts/7\n");
    EXPECT_EQ(FakeCaption(), Title + " - Port: /dev/pts/7 , Baudrate: 115200");
    TearDown();
    SetUp();
    ::testing::internal::CaptureStdout();
    Init("PORT=COM7");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "a port prints nothing";
}

// RECORD: the tap is set on every open, before anything is read, so the
// recording holds each byte once, in order, across a lost port's return.
TEST_F(HandlerTest, RecordTakesEveryByteFromTheOpenOnAcrossAReturn) {
    const std::string path = (std::filesystem::path(::testing::TempDir()) / "handler_record.rec").string();
    std::string error;
    auto writer = RecordingWriter::Create(path, error);
    ASSERT_TRUE(writer) << error;
    FakeDevice& dev = FakeDeviceNamed(AsRead("tcp:bridge:2000"));
    dev.Receive("early");  // there before the open: still recorded
    run = std::make_unique<::Run>(ReadOptions(Text("PORT=tcp:bridge:2000")), WindowOutput(window, CurrentSurface()), MakePictureSource);
    run->record = std::move(writer);
    Send(WM_INITDIALOG, reinterpret_cast<WParam>(window), 0);
    EXPECT_LT(Position("tap"), Position("option 0=115200")) << "tapped before the settings";
    dev.Receive("-one");
    Tick();
    Tick();
    dev.gone = true;
    for (int i = 0; i < 3 && dev.open; ++i) Tick();
    ASSERT_FALSE(dev.open);
    Tick();  // back
    ASSERT_TRUE(dev.open);
    dev.Receive("-two");
    Tick();
    Tick();
    EXPECT_EQ(run->ReceivedData, "-two");
    run->record.reset();  // closes the file
    std::string recorded;
    {
        std::ifstream in(path, std::ios::binary);
        RecordingReader reader(in);
        ASSERT_EQ(reader.ReadHeader(), "");
        while (const auto piece = reader.Next()) recorded += piece->bytes;
    }
    EXPECT_EQ(recorded, "early-one-two");
    std::filesystem::remove(path);
}

TEST_F(HandlerTest, AnswerIsAskedOfTheSourceOnEveryOpen) {
    FakeDeviceNamed(AsRead("pty")).answerable = true;
    Init("PORT=pty POS=ESCPOS ANSWER=1");
    EXPECT_TRUE(FakeDeviceNamed(AsRead("pty")).answering);
    EXPECT_FALSE(std::any_of(FakeDeviceLog().begin(), FakeDeviceLog().end(),
                             [](const std::string& entry) { return entry.rfind("tell", 0) == 0; }));
    TearDown();
    SetUp();
    // A source that cannot answer (the words refuse this; the run still says so).
    run = std::make_unique<::Run>(ReadOptions(Text("PORT=pty POS=ESCPOS ANSWER=1")),
                                  WindowOutput(window, CurrentSurface()), MakePictureSource);
    Send(WM_INITDIALOG, reinterpret_cast<WParam>(window), 0);
    EXPECT_TRUE(Logged("tell " + AsRead("pty") + ": cannot answer status requests: only listen: and pty sources are written to"));
    EXPECT_FALSE(Logged("answer") && FakeDeviceNamed(AsRead("pty")).answering);
}

}  // namespace
