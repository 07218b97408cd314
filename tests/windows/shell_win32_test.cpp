// The Win32 shell: the main dialog's geometry, the order in which events
// reach the handler, what ends the modal loop, the caption conversions and
// the surface control's painting and input.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "shell/shell.h"
#include "shell/shell_win32.h"
#include "display/pixel_buffer.h"
#include "display/surface.h"
#include "display/surface_gdi.h"

namespace {

struct Event {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool visible;
};

std::vector<Event> events;
// What the handler under test does on top of recording; its result is returned.
std::function<LResult(HWND, UINT, WPARAM, LPARAM)> reaction;

int contextSeen = 0;  // calls that brought back the context RunModal was given

LResult RecordingHandler(void* context, WindowHandle window, MessageId message, WParam wParam, LParam lParam) {
    contextSeen += context == &events;
    events.push_back({message, wParam, lParam, IsWindowVisible(window) != FALSE});
    return reaction ? reaction(window, message, wParam, lParam) : 0;
}

std::vector<UINT> MessagesAmong(std::initializer_list<UINT> wanted) {
    std::vector<UINT> seen;
    for (const auto& event : events)
        if (std::find(wanted.begin(), wanted.end(), event.message) != wanted.end()) seen.push_back(event.message);
    return seen;
}

long Count(UINT message) {
    return std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.message == message; });
}

constexpr UINT_PTR TestTimer = 77;

// Posts the close command once the loop has worked through what was queued.
LResult CloseOnTimer(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_TIMER && wParam == TestTimer) {
        KillTimer(window, TestTimer);
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    return 0;
}

class MainDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        contextSeen = 0;
        reaction = nullptr;
        window = CreateMainDialog();
        ASSERT_NE(window, nullptr);
        AddGraphicSurface(window);
        surface = GetDlgItem(window, GraphicSurfaceId);
    }
    void TearDown() override {
        if (IsWindow(window)) DestroyWindow(window);
        reaction = nullptr;
    }
    // Runs the window until the handler's reaction closes it.
    void RunUntilClosed() {
        SetTimer(window, TestTimer, 50, nullptr);
        RunModal(window, RecordingHandler, &events, &result);
    }
    HWND window = nullptr;
    HWND surface = nullptr;
    std::int32_t result = 99;
};

TEST(Centring, HalvesWithTheRemainderDroppedAndNeverGoesNegative) {
    struct Case {
        RECT work;
        int width, height;
        LONG x, y;
    } cases[] = {
        {{0, 0, 800, 600}, 626, 529, 87, 35},
        {{40, 0, 800, 600}, 626, 529, 107, 35},
        {{0, 0, 600, 400}, 626, 529, 0, 0},
        {{0, 30, 1280, 1024}, 626, 529, 327, 262},
    };
    for (const auto& c : cases) {
        const POINT at = CentredPosition(c.work, c.width, c.height);
        EXPECT_EQ(at.x, c.x);
        EXPECT_EQ(at.y, c.y);
    }
}

TEST_F(MainDialogTest, IsAHiddenFixedDialogWithTheTitleAndClientSize) {
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(ReadCaption(window), "Graphic serial data test");
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 620);
    EXPECT_EQ(client.bottom, 500);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VISIBLE), 0);
}

TEST_F(MainDialogTest, SitsCentredInTheWorkArea) {
    RECT work{}, outer{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(window, &outer);
    const POINT expected = CentredPosition(work, outer.right - outer.left, outer.bottom - outer.top);
    EXPECT_EQ(outer.left, expected.x);
    EXPECT_EQ(outer.top, expected.y);
}

TEST_F(MainDialogTest, TheSurfaceIsABorderedOwnerDrawnStaticWithAMargin) {
    ASSERT_NE(surface, nullptr);
    wchar_t className[16]{};
    GetClassNameW(surface, className, 16);
    EXPECT_STREQ(className, L"Static");
    EXPECT_EQ(GetWindowLongPtrW(surface, GWL_STYLE), 0x5080000D);
    RECT outer{}, client{};
    GetWindowRect(surface, &outer);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&outer), 2);
    EXPECT_EQ(outer.left, 9);
    EXPECT_EQ(outer.top, 9);
    EXPECT_EQ(outer.right, 9 + 602);
    EXPECT_EQ(outer.bottom, 9 + 482);
    GetClientRect(surface, &client);
    EXPECT_EQ(client.right, 600);
    EXPECT_EQ(client.bottom, 480);
    EXPECT_EQ(SendMessageW(surface, WM_GETFONT, 0, 0), SendMessageW(window, WM_GETFONT, 0, 0));
}

TEST_F(MainDialogTest, HandlerSeesInitialisationHiddenAndTheCloseSequenceOnce) {
    reaction = CloseOnTimer;
    RunUntilClosed();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].message, UINT(WM_INITDIALOG));
    EXPECT_EQ(events[0].wParam, reinterpret_cast<WPARAM>(window));
    EXPECT_EQ(events[0].lParam, 0);
    EXPECT_FALSE(events[0].visible);
    EXPECT_EQ(events[1].message, UINT(WM_SIZE));
    EXPECT_EQ(events[1].wParam, WPARAM(SIZE_RESTORED));
    EXPECT_EQ(events[1].lParam, MAKELPARAM(620, 500));
    EXPECT_FALSE(events[1].visible);
    EXPECT_EQ(Count(WM_ACTIVATE), 0);
    EXPECT_EQ(Count(WM_INITDIALOG), 1);
    EXPECT_EQ(MessagesAmong({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}),
              (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(events.back().message, UINT(WM_NCDESTROY));
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(contextSeen, int(events.size())) << "every call brings back the context RunModal was given";
}

TEST_F(MainDialogTest, QuitCloseAndCancelDoNotEndTheLoop) {
    reaction = CloseOnTimer;
    PostMessageW(window, WM_CLOSE, 0, 0);
    PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    PostQuitMessage(0);
    RunUntilClosed();
    // The window lived on to the close command, which alone ended it.
    EXPECT_EQ(MessagesAmong({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}),
              (std::vector<UINT>{WM_CLOSE, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
    EXPECT_GE(Count(WM_COMMAND), 2);
    EXPECT_GE(Count(WM_TIMER), 1);
}

TEST_F(MainDialogTest, AHandledCloseCommandKeepsTheWindowAndSetsTheMessageResult) {
    int closeCommands = 0;
    reaction = [&](HWND w, UINT message, WPARAM wParam, LPARAM lParam) -> LResult {
        CloseOnTimer(w, message, wParam, lParam);
        if (message != WM_SYSCOMMAND || (wParam & 0xFFF0) != SC_CLOSE) return 0;
        if (++closeCommands > 1) return 0;
        EXPECT_EQ(GetWindowLongPtrW(w, DWLP_MSGRESULT), 0);
        SetTimer(w, TestTimer, 50, nullptr);  // close again, unhandled this time
        return 5;
    };
    RunUntilClosed();
    EXPECT_EQ(closeCommands, 2);
    EXPECT_EQ(Count(WM_DESTROY), 1);
    EXPECT_EQ(MessagesAmong({WM_SYSCOMMAND, WM_DESTROY}),
              (std::vector<UINT>{WM_SYSCOMMAND, WM_SYSCOMMAND, WM_DESTROY}));
}

TEST_F(MainDialogTest, RepaintsReachTheHandlerInsideTheSurfaceOperations) {
    bool painted = false;
    reaction = [&](HWND w, UINT message, WPARAM wParam, LPARAM lParam) -> LResult {
        if (message == WM_TIMER && wParam == TestTimer) {
            const auto before = Count(WM_DRAWITEM);
            ClearSurface(0x000000FF);
            const auto afterClear = Count(WM_DRAWITEM);
            WritePixelBuffer(ReadPixelBuffer());
            painted = afterClear == before + 1 && Count(WM_DRAWITEM) == afterClear + 1;
            // The window shows the store: red in the client corner.
            HDC dc = GetDC(surface);
            EXPECT_EQ(GetPixel(dc, 0, 0), COLORREF(0x000000FF));
            EXPECT_EQ(GetPixel(dc, 599, 479), COLORREF(0x000000FF));
            ReleaseDC(surface, dc);
        }
        return CloseOnTimer(w, message, wParam, lParam);
    };
    RunUntilClosed();
    EXPECT_TRUE(painted) << "each change must repaint once, synchronously";
    const auto drawn = std::find_if(events.begin(), events.end(), [](const Event& e) { return e.message == WM_DRAWITEM; });
    ASSERT_NE(drawn, events.end());
    EXPECT_EQ(drawn->wParam, WPARAM(GraphicSurfaceId));
}

TEST_F(MainDialogTest, DestroyingTheDialogReleasesTheSurface) {
    ClearSurface(BackgroundColour);
    ASSERT_FALSE(ReadPixelBuffer().empty());
    reaction = CloseOnTimer;
    RunUntilClosed();
    EXPECT_EQ(ReadPixelBuffer(), "");
}

TEST_F(MainDialogTest, TheSurfaceKeepsKeysAndIgnoresScrolling) {
    EXPECT_EQ(SendMessageW(surface, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
    SendMessageW(surface, WM_CHAR, 'q', 0);
    EXPECT_EQ(SurfaceLastKey(surface), WPARAM('q'));
    SendMessageW(surface, WM_KEYDOWN, VK_F5, 0);
    EXPECT_EQ(SurfaceLastKey(surface), WPARAM(VK_F5));
    SendMessageW(surface, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(GetFocus(), surface) << "a press of the left button focuses the surface";
    EXPECT_EQ(SendMessageW(surface, WM_VSCROLL, SB_LINEDOWN, 0), 0);
    EXPECT_EQ(SendMessageW(surface, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0), 0);
}

TEST_F(MainDialogTest, CaptionTextGoesThroughTheAnsiCodePage) {
    WriteCaption(window, "Port: COM5 , Baudrate: 115200");
    EXPECT_EQ(ReadCaption(window), "Port: COM5 , Baudrate: 115200");
    // A byte above 127 shows as the code page's character and reads back as itself.
    wchar_t shown = 0;
    MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "\xE9", 1, &shown, 1);
    WriteCaption(window, "caf\xE9");
    wchar_t text[8]{};
    GetWindowTextW(window, text, 8);
    EXPECT_EQ(std::wstring(text), std::wstring(L"caf") + shown);
    EXPECT_EQ(ReadCaption(window), "caf\xE9");
    // A character the code page lacks reads back as its default character.
    CPINFOEXW info{};
    GetCPInfoExW(CP_ACP, 0, &info);
    SetWindowTextW(window, L"a\x4E2D");
    EXPECT_EQ(ReadCaption(window), std::string("a") + char(info.DefaultChar[0]));
    WriteCaption(window, "");
    EXPECT_EQ(ReadCaption(window), "");
}

TEST_F(MainDialogTest, TheSurfacesWholePaintIsHandledWithOrWithoutAStore) {
    struct Case {
        const char* what;
        bool store;
        UINT id;
        UINT action;
        INT_PTR result;
    };
    const Case cases[] = {
        {"whole paint", true, UINT(GraphicSurfaceId), ODA_DRAWENTIRE, 1},
        {"whole paint, no store", false, UINT(GraphicSurfaceId), ODA_DRAWENTIRE, 1},
        {"focus change only", true, UINT(GraphicSurfaceId), ODA_FOCUS, 0},
        {"another control", true, UINT(GraphicSurfaceId + 1), ODA_DRAWENTIRE, 0},
    };
    HDC dc = GetDC(surface);
    for (const Case& c : cases) {
        if (!c.store) ReleaseSurface(surface);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_STATIC;
        item.CtlID = c.id;
        item.itemAction = c.action;
        item.hwndItem = surface;
        item.hDC = dc;
        EXPECT_EQ(MainDialogProc(window, WM_DRAWITEM, c.id, reinterpret_cast<LPARAM>(&item)), c.result) << c.what;
    }
    ReleaseDC(surface, dc);
}

TEST(Caption, NoWindowReadsAsEmpty) { EXPECT_EQ(ReadCaption(nullptr), ""); }

}  // namespace
