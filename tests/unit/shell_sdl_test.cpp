// The SDL shell's event delivery, seen from a recording handler: the order
// and arguments of the events, re-entry during caption calls, ticks that
// never pile up, frames at the screen's pace, the surface presented after
// the handler, and the close path. Needs a display (the test runs under its
// own Xvfb).
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.h"
#include "shell/shell_sdl.h"
#include "display/painter.h"
#include "display/pixel_buffer.h"
#include "display/surface.h"

// Last: Xlib's names (None, Bool, ...) would clash with the ones above.
#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace {

constexpr std::uintptr_t TimerId = 0xFFFFFEED;

struct Event {
    MessageId message;
    WParam wParam;
    LParam lParam;
    int depth;  // 1 for events from the loop, 2 for those re-entering a handler call
};

struct Script {
    std::vector<Event> events;
    int depth = 0;
    int ticks = 0;
    // What the handler does and answers; the default acts like the real one.
    std::function<void(WindowHandle)> onInit;
    std::function<void(WindowHandle, int tick)> onTick;
    std::function<LResult(MessageId, WParam, LParam)> answer;
} script;

LResult Recorder(void* context, WindowHandle window, MessageId message, WParam wParam, LParam lParam) {
    EXPECT_EQ(context, &script) << "the context given to RunModal comes back with every event";
    ++script.depth;
    script.events.push_back({message, wParam, lParam, script.depth});
    if (message == WM_INITDIALOG && script.onInit) script.onInit(window);
    if (message == WM_TIMER && script.onTick) script.onTick(window, ++script.ticks);
    if (message == WM_DESTROY) StopWindowTimer(window, TimerId);
    --script.depth;
    return script.answer ? script.answer(message, wParam, lParam) : 0;
}

std::vector<MessageId> Messages(const std::vector<Event>& events) {
    std::vector<MessageId> ids;
    for (const Event& e : events) ids.push_back(e.message);
    return ids;
}

class ShellEvents : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string reason;
        ASSERT_TRUE(OpenDisplay(reason)) << reason;
    }
    static void TearDownTestSuite() { CloseDisplay(); }

    void SetUp() override {
        script = Script{};
        window = CreateMainDialog();
        ASSERT_NE(window, nullptr) << WindowFailure();
        AddGraphicSurface(window);
        ClearSurface(BackgroundColour);
    }

    // Runs the window with the recorder; the timer runs fast to keep it short.
    std::int32_t Run(std::uint32_t periodMs = 20) {
        auto init = script.onInit;
        script.onInit = [init, periodMs](WindowHandle w) {
            StartWindowTimer(w, TimerId, periodMs);
            if (init) init(w);
        };
        std::int32_t result = -1;
        RunModal(window, Recorder, &script, &result);
        return result;
    }

    WindowHandle window = nullptr;
};

// The close command the way a terminal gives it.
void Interrupt() { std::raise(SIGTERM); }

TEST_F(ShellEvents, StartTicksAndCloseArriveInOrderWithTheirArguments) {
    script.onTick = [](WindowHandle, int tick) {
        if (tick == 3) Interrupt();
    };
    EXPECT_EQ(Run(), 0) << "the modal result";

    // The pointer's messages depend on where the display's pointer happens
    // to be when the window appears; they are not part of this order.
    std::vector<MessageId> seen;
    for (MessageId m : Messages(script.events))
        if (m != WM_DRAWITEM && m != WM_SETTEXT && m != WM_GETTEXT && m != WM_GETTEXTLENGTH && m != WM_VIEWPOINTER)
            seen.push_back(m);
    const std::vector<MessageId> expected = {WM_INITDIALOG, WM_SIZE,      WM_TIMER,   WM_TIMER,
                                             WM_TIMER,      WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY};
    EXPECT_EQ(seen, expected);

    const Event& init = script.events[0];
    EXPECT_EQ(init.wParam, reinterpret_cast<WParam>(window));
    EXPECT_EQ(init.lParam, 0);
    const Event& size = script.events[1];
    EXPECT_EQ(size.wParam, SIZE_RESTORED);
    EXPECT_EQ(size.lParam, LParam(620 | (500 << 16)));
    for (const Event& e : script.events) {
        if (e.message == WM_TIMER) {
            EXPECT_EQ(e.wParam, TimerId);
        }
        if (e.message == WM_SYSCOMMAND) {
            EXPECT_EQ(e.wParam & 0xFFF0, SC_CLOSE);
        }
    }
    EXPECT_EQ(script.events.back().message, WM_NCDESTROY) << "nothing after the window is gone";
    EXPECT_EQ(ReadCaption(window), "") << "a handle whose window is gone names nothing";
}

// The program's one window, as SDL has it.
SDL_Window* TheSdlWindow() {
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window* found = SDL_GetWindowFromID(id); found && SDL_GetWindowFlags(found) & SDL_WINDOW_SHOWN)
            return found;
    return nullptr;
}

// The top-left pixel of the surface as the window shows it, 0xRRGGBB.
std::uint32_t ShownCorner() {
    SDL_Window* shown = TheSdlWindow();
    SDL_Surface* target = shown ? SDL_GetWindowSurface(shown) : nullptr;
    if (!target) return 0xDEAD;
    std::uint32_t pixel = 0;
    SDL_LockSurface(target);
    auto* at = static_cast<std::uint8_t*>(target->pixels) + 10 * target->pitch + 10 * target->format->BytesPerPixel;
    std::memcpy(&pixel, at, target->format->BytesPerPixel);
    SDL_UnlockSurface(target);
    Uint8 r, g, b;
    SDL_GetRGB(pixel, target->format, &r, &g, &b);
    return (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
}

// Nothing that changes the surface calls up into the window: the window
// presents the store after the handler has returned, with every change the
// handler made, and never asks the handler to paint.
TEST_F(ShellEvents, TheSurfaceIsPresentedAfterTheHandlerWithNoDrawItem) {
    static std::vector<std::uint32_t> corners;
    corners.clear();
    script.onTick = [](WindowHandle, int tick) {
        if (tick == 1) {
            corners.push_back(ShownCorner());
            ClearSurface(0x000000FF);  // red, then at once blue: only the blue is ever shown
            ClearSurface(0x00FF0000);
            corners.push_back(ShownCorner());
        }
        if (tick == 2) {
            corners.push_back(ShownCorner());
            Interrupt();
        }
    };
    Run();
    const std::uint32_t background = 0xFFFACD, blue = 0x0000FF;
    EXPECT_EQ(corners, (std::vector<std::uint32_t>{background, background, blue}));
    for (const Event& e : script.events) EXPECT_NE(e.message, WM_DRAWITEM);
}

// The raster as the X server holds the window's pixels, as a PixelBuffer:
// what reached the screen, not the window surface's memory in this process.
std::string ShownRaster() {
    SDL_Window* shown = TheSdlWindow();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!shown || !SDL_GetWindowWMInfo(shown, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, 10, 10, SurfaceWidth, SurfaceHeight,
                              AllPlanes, ZPixmap);
    if (!image) return {};
    // Each colour's bits where the visual puts them, as 8 bits.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0) return std::uint32_t(0);
        const int shift = std::countr_zero(mask);
        return std::uint32_t((pixel & mask) >> shift) * 255 / std::uint32_t(mask >> shift);
    };
    std::string raster = BlankPixelBuffer(SurfaceWidth, SurfaceHeight, 0);
    for (int y = 0; y < SurfaceHeight; ++y)
        for (int x = 0; x < SurfaceWidth; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            StoreLE32(raster.data() + PixelBufferHeaderSize + (std::size_t(y) * SurfaceWidth + std::size_t(x)) * 4,
                      (channel(pixel, image->red_mask) << 16) | (channel(pixel, image->green_mask) << 8) |
                          channel(pixel, image->blue_mask));
        }
    XDestroyImage(image);
    return raster;
}

// Background with its top `ink` rows blue: a picture whose ink is known.
Picture InkedPicture(std::int32_t ink) {
    std::string picture = BlankPixelBuffer(SurfaceWidth, SurfaceHeight, BackgroundColour);
    const std::string blue = BlankPixelBuffer(SurfaceWidth, ink, 0x00FF0000);
    std::copy(blue.begin() + PixelBufferHeaderSize, blue.end(), picture.begin() + PixelBufferHeaderSize);
    return std::make_shared<const std::string>(std::move(picture));
}

// Pictures that replace pictures copy only the rows either has ink on; the
// window must still come to show each one whole, also after a change of
// unknown rows. Each tick waits until the window shows the last change
// (a present may come a tick later on a busy machine), then makes the next.
TEST_F(ShellEvents, TheWindowShowsEachPictureWholeWhenOnlyItsInkRowsAreCopied) {
    static const std::vector<std::function<void()>> changes = {
        [] { ShowPicture(InkedPicture(300), ShowSteps::OneStep, 300); },
        [] { ShowPicture(InkedPicture(100), ShowSteps::OneStep, 100); },
        [] { WritePixelBuffer(BlankPixelBuffer(5, 1, 0x000000FF)); },
        [] { ShowPicture(InkedPicture(50), ShowSteps::OneStep, 50); },
    };
    static std::size_t made;
    static std::string expected, failure;
    static int waited;
    made = 0;
    waited = 0;
    failure.clear();
    script.onTick = [](WindowHandle, int) {
        if (made > 0 && ShownRaster() != expected) {
            if (++waited < 250) return;  // 5 s of ticks
            failure = "change " + std::to_string(made) + "'s picture never came to the window whole";
            return Interrupt();
        }
        waited = 0;
        if (made == changes.size()) return Interrupt();
        changes[made++]();
        expected = ReadPixelBuffer();
    };
    Run();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(made, changes.size());
}

// A flood of wakes from another thread: WM_FRAMEREADY comes at most once a
// present interval, never a backlog, and the last wake is never lost.
TEST_F(ShellEvents, FramesComeAtTheScreensPaceAndTheLastIsNeverLost) {
    static std::vector<std::uint64_t> frames;
    static std::uint64_t floodEnded = 0;
    frames.clear();
    floodEnded = 0;
    static std::thread flood;
    script.onInit = [](WindowHandle w) {
        flood = std::thread([w] {
            for (int i = 0; i < 2000; ++i) WakeWindow(w);
            floodEnded = SDL_GetTicks64();
        });
    };
    script.answer = [](MessageId message, WParam, LParam) -> LResult {
        if (message != WM_FRAMEREADY) return 0;
        frames.push_back(SDL_GetTicks64());
        return 0;
    };
    // The ticks end the run once the flood is over and a frame came after it.
    script.onTick = [](WindowHandle, int) {
        if (floodEnded != 0 && !frames.empty() && frames.back() >= floodEnded) Interrupt();
    };
    Run();
    flood.join();
    ASSERT_FALSE(frames.empty());
    EXPECT_GE(frames.back(), floodEnded) << "the wake at the end of the flood was delivered";
    EXPECT_LT(frames.size(), 2000u) << "wakes were folded together";
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_GE(frames[i] - frames[i - 1], std::uint64_t(1000 / MostPresentsPerSecond)) << "frame " << i;
}

// Wakes that come before the handler is sent the frame fold into one queued
// event: a reader completing frames faster than the screen's pace does not
// fill SDL's queue, nor push a round trip through the X server per frame.
TEST_F(ShellEvents, WakesBeforeTheFrameIsHandedOverFoldIntoOneEvent) {
    auto queued = [] { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT); };
    const int before = queued();
    std::thread reader([w = window] {
        for (int i = 0; i < 100; ++i) WakeWindow(w);
    });
    reader.join();
    // None when a frame was left waiting by an earlier test.
    EXPECT_LE(queued() - before, 1);
    SDL_FlushEvents(SDL_USEREVENT, SDL_LASTEVENT);
}

// A frame completed while the handler is reading the one before must come
// as a frame of its own: the fold ends before the handler looks.
TEST_F(ShellEvents, AWakeWhileTheHandlerTakesAFrameBringsAnotherFrame) {
    static int frames;
    static WindowHandle shown;
    frames = 0;
    script.onInit = [](WindowHandle w) { shown = w; };
    script.answer = [](MessageId message, WParam, LParam) -> LResult {
        if (message == WM_FRAMEREADY && ++frames == 1) WakeWindow(shown);
        return 0;
    };
    // The first wake from inside the loop; then up to 5 s of ticks for the
    // second frame, which is due an interval after the first.
    script.onTick = [](WindowHandle w, int tick) {
        if (tick == 1) WakeWindow(w);
        if (frames >= 2 || tick == 250) Interrupt();
    };
    SDL_FlushEvents(SDL_USEREVENT, SDL_LASTEVENT);  // no wake but this test's
    Run();
    EXPECT_EQ(frames, 2);
}

// Frames streaming in faster than the screen's pace: the loop looks for
// the next one at each present slot by itself, so the reader's wakes push
// next to no events (each would be a round trip through the X server), and
// the frames still come at the pace with the last one delivered.
std::atomic<int> pushedWakes;
int CountPushes(void*, SDL_Event* event) {
    if (event->type >= SDL_USEREVENT) ++pushedWakes;
    return 1;
}

TEST_F(ShellEvents, WhileFramesStreamInTheLoopLooksForThemWithoutBeingWoken) {
    // Each frame is numbered before its wake, as the reader stores a frame
    // before it wakes the window; the handler notes the newest it can see.
    // The last frame is delivered when one handed over sees the last number:
    // a frame handed over between the last wake and the stream's end is
    // that frame too.
    constexpr std::uint64_t streamed = 500;
    static std::vector<std::uint64_t> frames;
    static std::atomic<std::uint64_t> published;
    static std::thread stream;
    frames.clear();
    published = 0;
    pushedWakes = 0;
    SDL_AddEventWatch(CountPushes, nullptr);
    script.onInit = [](WindowHandle w) {
        stream = std::thread([w] {
            for (std::uint64_t i = 1; i <= streamed; ++i) {
                published = i;
                WakeWindow(w);
                SDL_Delay(1);
            }
        });
    };
    script.answer = [](MessageId message, WParam, LParam) -> LResult {
        if (message == WM_FRAMEREADY) frames.push_back(published);
        return 0;
    };
    script.onTick = [](WindowHandle, int) {
        if (!frames.empty() && frames.back() == streamed) Interrupt();
    };
    Run();
    stream.join();
    SDL_DelEventWatch(CountPushes, nullptr);
    ASSERT_GE(frames.size(), 10u);
    EXPECT_EQ(frames.back(), streamed) << "the last frame was delivered";
    // A push per frame handed over without it; a few when the machine
    // stalls the loop for longer than the stream's hold.
    EXPECT_LT(pushedWakes * 4, int(frames.size())) << pushedWakes << " wakes pushed for " << frames.size()
                                                    << " frames";
}

TEST_F(ShellEvents, ABusyHandlerGetsOneTickNotABacklog) {
    static std::vector<std::uint64_t> after;
    after.clear();
    script.onTick = [](WindowHandle, int tick) {
        if (tick == 1) {
            SDL_Delay(400);  // 20 periods of 20 ms fall due meanwhile
            return;
        }
        after.push_back(SDL_GetTicks64());
        if (after.size() == 3) Interrupt();
    };
    Run(20);
    ASSERT_EQ(after.size(), 3u);
    // A backlog would hand over the ticks that fell due one right after the
    // other. Without one, each tick is due a period after the one before was
    // handed over, so three span more than a period, however late each one
    // comes on a loaded machine.
    EXPECT_GE(after[2] - after[0], 20u);
}

TEST_F(ShellEvents, ANonZeroAnswerToTheCloseCommandKeepsTheWindow) {
    static int refusals = 0;
    refusals = 0;
    script.answer = [](MessageId message, WParam, LParam) -> LResult {
        if (message == WM_SYSCOMMAND && refusals++ == 0) return 1;
        return 0;
    };
    script.onTick = [](WindowHandle, int tick) {
        if (tick == 1 || tick == 3) Interrupt();
    };
    Run();
    EXPECT_GE(script.ticks, 3) << "the first close command was refused; ticks went on";
    int destroys = 0;
    for (const Event& e : script.events) destroys += e.message == WM_DESTROY;
    EXPECT_EQ(destroys, 1);
}

TEST_F(ShellEvents, CaptionsPassBytesThroughAndNotifyTheHandler) {
    static std::string initial, readBack;
    initial.clear();
    readBack.clear();
    static const std::string caption =
        "Graphic serial data test - Port: /dev/ttyUSB\xC3\xA9 , Baudrate: 921600  (12 bytes)";
    script.onInit = [](WindowHandle w) { initial = ReadCaption(w); };
    script.onTick = [](WindowHandle w, int tick) {
        if (tick == 1) {
            WriteCaption(w, caption);
            readBack = ReadCaption(w);
            Interrupt();
        }
    };
    Run();
    EXPECT_EQ(initial, MainDialogTitle);
    EXPECT_EQ(readBack, caption);
    // During WM_INITDIALOG no handler is attached: its caption read reached
    // nothing. In the tick, the write and the read re-entered the handler.
    EXPECT_EQ(script.events[1].message, WM_SIZE);
    std::vector<MessageId> nested;
    for (const Event& e : script.events)
        if (e.depth == 2) nested.push_back(e.message);
    EXPECT_EQ(nested, (std::vector<MessageId>{WM_SETTEXT, WM_GETTEXTLENGTH, WM_GETTEXT}));
    for (const Event& e : script.events)
        if (e.message == WM_SETTEXT) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.lParam)), caption);
        }
}

// When the X server goes away, Xlib ends the process with exit(1). Nothing
// the shell keeps may then talk to the server: a window destroyed at exit
// waits for an answer that never comes, and the process spins on the dead
// connection instead of ending. The child cuts its own connection while its
// window is shown; hiding a window at exit, or not ending, fails the test.
LResult CutTheConnectionOnTheFirstTick(void*, WindowHandle window, MessageId message, WParam, LParam) {
    if (message == WM_INITDIALOG) StartWindowTimer(window, TimerId, 20);
    if (message != WM_TIMER) return 0;
    for (Uint32 id = 1; id < 16; ++id) {
        SDL_Window* shown = SDL_GetWindowFromID(id);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (shown && SDL_GetWindowWMInfo(shown, &info) && info.subsystem == SDL_SYSWM_X11)
            ::shutdown(ConnectionNumber(info.info.x11.display), SHUT_RDWR);
    }
    return 0;
}

int HiddenAtExit(void*, SDL_Event* event) {
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_HIDDEN) ::_exit(4);
    return 1;
}

TEST(ShellWithoutDisplay, AServerThatGoesAwayEndsTheProcessWithoutTalkingToIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(10);  // a child that spins ends by the signal, not by code 1
            std::string reason;
            if (!OpenDisplay(reason)) ::_exit(3);
            const WindowHandle window = CreateMainDialog();
            if (!window) ::_exit(3);
            AddGraphicSurface(window);
            SDL_AddEventWatch(HiddenAtExit, nullptr);
            std::int32_t result = -1;
            RunModal(window, CutTheConnectionOnTheFirstTick, nullptr, &result);
            ::_exit(5);  // the loop ended although the server is gone
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(ShellWithoutWindow, RunModalStillInitialisesAndReturns) {
    script = Script{};
    std::int32_t result = -1;
    RunModal(nullptr, Recorder, &script, &result);
    EXPECT_EQ(Messages(script.events), (std::vector<MessageId>{WM_INITDIALOG, WM_SIZE}));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(ReadCaption(nullptr), "");
    WriteCaption(nullptr, "x");  // names no window: nothing happens
}

}  // namespace
