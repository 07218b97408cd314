// The window shell on Windows: the main dialog from an in-memory template,
// the surface control, the polling modal loop and the caption.
#include "shell/shell_win32.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "text/ansi_win32.h"
#include "shell/shell.h"
#include "shell/startup_win32.h"
#include "shell/window_layout.h"
#include "display/surface_gdi.h"

namespace {

constexpr DWORD MainDialogStyle = WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_SETFONT | DS_NOFAILCREATE | DS_3DLOOK;
constexpr int ClientWidth = MainClientWidth;
constexpr int ClientHeight = MainClientHeight;
constexpr UINT PlaceFlags = SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_NOOWNERZORDER |
                            SWP_NOSENDCHANGING;  // 0x071C
constexpr DWORD SurfaceStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | SS_OWNERDRAW;  // 0x5080000D
constexpr RECT SurfaceFrame{9, 9, 9 + 602, 9 + 482};
// The panes' controls (ShowPane), made when first shown.
constexpr int StatusPaneId = 0x5A01;
constexpr int HexPaneId = 0x5A02;

static_assert(MainDialogStyle == 0x00C80854);
static_assert(PlaceFlags == 0x071C);
static_assert(SurfaceStyle == 0x5080000D);

struct WindowRecord {
    HWND window = nullptr;
    HWND parent = nullptr;
    bool pixelUnits = true;
    int showCommand = SW_SHOW;
    HFONT font = nullptr;
    EventHandler handler = nullptr;
    void* context = nullptr;  // handed back to the handler
    std::int32_t* resultDestination = nullptr;
    bool graphicSurface = false;
    std::unique_ptr<GraphicSurface> surface;  // the surface control's, until released
    // The grow key made the window resizable; the zoom its layout shows.
    bool grown = false;
    int zoom = 1;
};

std::map<HWND, WindowRecord> records;
// The current surface (display/surface.h): the first one made, a window's
// or the windowless one a test or a tool asks for.
GraphicSurface* currentSurface = nullptr;
std::unique_ptr<GraphicSurface> memorySurface;
DWORD windowFailure = 0;  // GetLastError of a failed CreateMainDialog

// Frames reach the handler at the screen's pace: a WM_FRAMEREADY that comes
// sooner after the last one is held and delivered once the time has come.
constexpr DWORD FrameIntervalMs = 1000 / MostPresentsPerSecond;
struct FramePace {
    DWORD lastMs = 0;
    bool delivered = false;  // lastMs means something
    bool pending = false;
} framePace;

WindowRecord* FindRecord(HWND window) {
    auto found = records.find(window);
    return found == records.end() ? nullptr : &found->second;
}

// The extended dialog template, built word by word; it holds no controls.
class DialogTemplate {
public:
    DialogTemplate(const DefaultFont& font) {
        Word(1);       // version
        Word(0xFFFF);  // extended template
        Dword(0);      // help id
        Dword(0);      // extended style
        Dword(MainDialogStyle);
        Word(0);  // controls
        for (int value : {0, 0, ClientWidth, ClientHeight}) Word(WORD(value));
        Word(0);  // no menu
        Word(0);  // the standard dialog class
        Text(L" ");
        Word(font.points);
        Word(font.weight);
        Word(WORD(font.italic | (font.charset << 8)));
        Text(font.face);
    }
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void Word(WORD value) { words_.push_back(value); }
    void Dword(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    void Text(std::wstring_view text) {
        for (wchar_t c : text) Word(WORD(c));
        Word(0);
    }
    std::vector<WORD> words_;
};

SIZE MeasureOuterSize(HWND window) {
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    const int frameWidth = (outer.right - outer.left) - (client.right - client.left);
    const int frameHeight = (outer.bottom - outer.top) - (client.bottom - client.top);
    return SIZE{ClientWidth + frameWidth, ClientHeight + frameHeight};
}

void PlaceCentred(HWND window) {
    const SIZE outer = MeasureOuterSize(window);
    RECT workArea{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
    const POINT at = CentredPosition(workArea, outer.cx, outer.cy);
    SetWindowPos(window, nullptr, at.x, at.y, outer.cx, outer.cy, PlaceFlags);
}

// The records of a window's children go first, then its own; a surface's
// store goes with its record.
void ReleaseRecords(HWND window) {
    std::vector<HWND> children;
    for (const auto& [handle, record] : records)
        if (record.parent == window && handle != window) children.push_back(handle);
    for (HWND child : children) {
        if (records[child].graphicSurface) ReleaseSurface(child);
        records.erase(child);
    }
    records.erase(window);
}

// The surface's whole-item paint is handled even when it has no store to
// paint from: there is nothing to show, and nothing else should paint it.
bool PaintOwnerDrawn(LPARAM lParam) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (!item || !(item->itemAction & ODA_DRAWENTIRE)) return false;
    if (item->CtlID != UINT(GraphicSurfaceId) && item->CtlID != UINT(StatusPaneId) && item->CtlID != UINT(HexPaneId))
        return false;
    PaintSurface(item->hwndItem, item->hDC);
    return true;
}

// What the dialog does with a message its handler left unhandled.
INT_PTR DefaultHandling(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCDESTROY:
            ReleaseRecords(window);
            return 1;
        case WM_DRAWITEM:
            return PaintOwnerDrawn(lParam) ? 1 : 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) != SC_CLOSE) return 0;
            EndMainDialog(window, 0);
            return 1;
        default:
            // The colour requests among them: the platform's colours apply.
            return 0;
    }
}

// Ctrl+S anywhere in the window: a command to the dialog, before the
// surface, which wants every key, can take the S as typing.
bool IsSaveKey(const MSG& message) {
    return message.message == WM_KEYDOWN && message.wParam == 'S' && (GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

// --- the window as an instrument ---------------------------------------

// The view's keys: the ones without a character by their virtual key, the
// others by the character the keyboard's layout gives.
struct VirtualViewKey {
    WPARAM code;
    ViewKey key;
};
constexpr VirtualViewKey VirtualViewKeys[] = {
    {VK_PRIOR, ViewKey::PageUp}, {VK_NEXT, ViewKey::PageDown}, {VK_HOME, ViewKey::Top}, {VK_END, ViewKey::End},
    {VK_LEFT, ViewKey::Left},    {VK_RIGHT, ViewKey::Right},   {VK_UP, ViewKey::Up},    {VK_DOWN, ViewKey::Down},
};
struct CharacterViewKey {
    wchar_t character;
    ViewKey key;
};
constexpr CharacterViewKey CharacterViewKeys[] = {
    {L'+', ViewKey::ZoomIn}, {L'=', ViewKey::ZoomIn},   {L'-', ViewKey::ZoomOut}, {L'0', ViewKey::AsDrawn},
    {L'i', ViewKey::Inspect}, {L'I', ViewKey::Inspect}, {L'[', ViewKey::Older},   {L']', ViewKey::Newer},
    {L't', ViewKey::StatusLine}, {L'T', ViewKey::StatusLine}, {L'h', ViewKey::HexView}, {L'H', ViewKey::HexView},
};

bool ModifierHeld() { return (GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000); }

std::optional<ViewKey> ViewKeyOf(const MSG& message) {
    if (ModifierHeld()) return std::nullopt;
    if (message.message == WM_KEYDOWN)
        for (const VirtualViewKey& entry : VirtualViewKeys)
            if (entry.code == message.wParam) return entry.key;
    if (message.message == WM_CHAR) {
        for (const CharacterViewKey& entry : CharacterViewKeys)
            if (WPARAM(entry.character) == message.wParam) return entry.key;
        for (const WordKey& entry : WordKeys)
            if (WPARAM(static_cast<unsigned char>(entry.character)) == message.wParam) return entry.key;
    }
    return std::nullopt;
}

HWND SurfaceControl(HWND window) { return GetDlgItem(window, GraphicSurfaceId); }

// A point of `from`'s client area in the surface's own pixels; nothing
// outside the surface.
std::optional<LPARAM> OnSurface(HWND window, HWND from, POINT at) {
    HWND surface = SurfaceControl(window);
    if (!surface) return std::nullopt;
    MapWindowPoints(from, surface, &at, 1);
    RECT client{};
    GetClientRect(surface, &client);
    if (!PtInRect(&client, at)) return std::nullopt;
    // The surface control holds the raster at the layout's zoom.
    const WindowRecord* record = FindRecord(window);
    const int zoom = record ? record->zoom : 1;
    return PositionParam(at.x / zoom, at.y / zoom);
}

// A point of `from`'s client area in the hex view's pane, where it is shown.
std::optional<LPARAM> OnHexPane(HWND window, HWND from, POINT at) {
    HWND pane = GetDlgItem(window, HexPaneId);
    if (!pane || !IsWindowVisible(pane)) return std::nullopt;
    MapWindowPoints(from, pane, &at, 1);
    RECT client{};
    GetClientRect(pane, &client);
    if (!PtInRect(&client, at)) return std::nullopt;
    return PositionParam(at.x, at.y);
}

// Mouse input over the picture, as the handler's view messages. The
// messages still go on to the window afterwards (a press gives the surface
// the keyboard focus).
void TellPointer(HWND window, const MSG& message) {
    const POINT at{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
    if (message.message == WM_MOUSEWHEEL) {
        POINT screen = at;
        ScreenToClient(window, &screen);
        const auto place = OnSurface(window, window, screen);
        const int notches = GET_WHEEL_DELTA_WPARAM(message.wParam) / WHEEL_DELTA;
        if (!place || notches == 0) return;
        const WPARAM zoom = (GET_KEYSTATE_WPARAM(message.wParam) & MK_CONTROL) ? ViewWheelZoom : 0;
        SendMessageW(window, WM_VIEWWHEEL, WPARAM(std::uint16_t(std::int16_t(notches))) | zoom, *place);
        return;
    }
    if (message.message == WM_MOUSELEAVE) {
        SendMessageW(window, WM_VIEWPOINTER, WPARAM(PointerAction::Leave), 0);
        return;
    }
    const auto place = OnSurface(window, message.hwnd, at);
    const PointerAction action = message.message == WM_LBUTTONDOWN ? PointerAction::Press
                                 : message.message == WM_LBUTTONUP ? PointerAction::Release
                                                                   : PointerAction::Move;
    if (!place) {
        if (action == PointerAction::Move) SendMessageW(window, WM_VIEWPOINTER, WPARAM(PointerAction::Leave), 0);
        if (const auto pane = OnHexPane(window, message.hwnd, at)) SendMessageW(window, WM_PANEPOINTER, WPARAM(action), *pane);
        return;
    }
    if (action == PointerAction::Move) {
        // Ask once more to be told when the pointer leaves the surface.
        TRACKMOUSEEVENT leave{sizeof(TRACKMOUSEEVENT), TME_LEAVE, SurfaceControl(window), 0};
        TrackMouseEvent(&leave);
    }
    if (action == PointerAction::Press) SetCapture(message.hwnd);
    if (action == PointerAction::Release) ReleaseCapture();
    SendMessageW(window, WM_VIEWPOINTER, WPARAM(action), *place);
}

bool IsGrowKey(const MSG& message) {
    return message.message == WM_CHAR && !ModifierHeld() &&
           std::find(std::begin(GrowKeys), std::end(GrowKeys), char(message.wParam)) != std::end(GrowKeys);
}

void Grow(HWND window);
void ApplyLayout(HWND window);

bool IsPointerMessage(UINT message) {
    return message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
           message == WM_MOUSEWHEEL || message == WM_MOUSELEAVE;
}

bool Ours(HWND window, HWND target) { return target == window || IsChild(window, target); }

bool FrameDue() { return !framePace.delivered || GetTickCount() - framePace.lastMs >= FrameIntervalMs; }

void DeliverFrame(HWND window) {
    framePace.pending = false;
    framePace.delivered = true;
    framePace.lastMs = GetTickCount();
    SendMessageW(window, WM_FRAMEREADY, 0, 0);
}

void RunMessageLoop(HWND window) {
    MSG message;
    for (;;) {
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // The live frame mode takes the port's bytes on this turn.
            SendMessageW(window, WM_ENTERIDLE, MSGF_DIALOGBOX, 0);
            if (IsWindow(window) && framePace.pending && FrameDue()) DeliverFrame(window);
            if (!IsWindow(window)) return;
            Sleep(1);
            continue;
        }
        if (message.message == WM_FRAMEREADY && message.hwnd == window) {
            if (FrameDue())
                DeliverFrame(window);
            else
                framePace.pending = true;
        } else if (IsSaveKey(message) && Ours(window, message.hwnd)) {
            SendMessageW(window, WM_COMMAND, SaveCommandId, 0);
        } else if (IsGrowKey(message) && Ours(window, message.hwnd)) {
            Grow(window);
        } else if (const auto key = ViewKeyOf(message); key && Ours(window, message.hwnd)) {
            SendMessageW(window, WM_VIEWKEY, WPARAM(*key), 0);
        } else if (IsPointerMessage(message.message) && Ours(window, message.hwnd)) {
            TellPointer(window, message);
            if (IsWindow(window) && !IsDialogMessageW(window, &message)) DispatchMessageW(&message);
        } else if (!IsDialogMessageW(window, &message)) {
            // WM_QUIT is taken like any other message: only the window's end stops the loop.
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (!IsWindow(window)) return;
    }
}

}  // namespace

// A windowed program has no terminal: the caption tells.
std::string NoteNotSaved(const std::string& reason) { return "  (not saved: " + reason + ")"; }

// The surface repaints inside each change (UpdateWindow): it is on the
// screen already.
void PresentNow(WindowHandle) {}

// No console to say it on: the caption is where the user learns what happened.
void TellUser(const std::string&) {}

std::string WindowFailure() {
    return windowFailure == 0 ? std::string() : "the system refused it (error " + std::to_string(windowFailure) + ")";
}

void WakeWindow(WindowHandle window) { PostMessageW(window, WM_FRAMEREADY, 0, 0); }

POINT CentredPosition(const RECT& workArea, int outerWidth, int outerHeight) {
    const long across = workArea.left + workArea.right;
    const long down = workArea.top + workArea.bottom;
    return POINT{across < outerWidth ? 0 : (across - outerWidth) / 2, down < outerHeight ? 0 : (down - outerHeight) / 2};
}

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The handler has its initialisation from RunModal and never sees activation.
    if (message == WM_INITDIALOG || message == WM_ACTIVATE) return 0;
    const WindowRecord* record = FindRecord(window);
    if (message == WM_SIZE && record && record->grown) ApplyLayout(window);
    const EventHandler handler = record ? record->handler : nullptr;
    if (handler) {
        const LResult result = handler(record->context, window, message, wParam, lParam);
        if (result != 0) {
            if (GetWindowLongPtrW(window, DWLP_MSGRESULT) == 0) SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
            return result;
        }
    }
    return DefaultHandling(window, message, wParam, lParam);
}

WindowHandle CreateMainDialog() {
    const ThreadState* state = CurrentThreadState();
    const DialogTemplate dialog(state ? state->font : MainDialogFont);
    HWND window = CreateDialogIndirectParamW(ProgramModule(), dialog.get(), nullptr, MainDialogProc, 0);
    if (!window) {
        windowFailure = GetLastError() != 0 ? GetLastError() : ERROR_GEN_FAILURE;
        return nullptr;
    }
    PlaceCentred(window);
    WriteCaption(window, MainDialogTitle);
    WindowRecord record;
    record.window = window;
    record.font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    records[window] = std::move(record);
    return window;
}

GraphicSurface* AddGraphicSurface(WindowHandle parent) {
    const WindowRecord* parentRecord = FindRecord(parent);
    if (!parentRecord) return nullptr;
    const HFONT font = parentRecord->font;
    HWND control = CreateWindowExW(0, L"STATIC", L"", SurfaceStyle, SurfaceFrame.left, SurfaceFrame.top,
                                   SurfaceFrame.right - SurfaceFrame.left, SurfaceFrame.bottom - SurfaceFrame.top,
                                   parent, reinterpret_cast<HMENU>(INT_PTR(GraphicSurfaceId)), ProgramModule(),
                                   nullptr);
    if (!control) return nullptr;
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    WindowRecord record;
    record.window = control;
    record.parent = parent;
    record.graphicSurface = true;
    records[control] = std::move(record);
    std::unique_ptr<GraphicSurface> surface = AttachSurface(control);
    GraphicSurface* made = surface.get();
    records[control].surface = std::move(surface);
    if (!currentSurface) currentSurface = made;
    return made;
}

GraphicSurface* ControlSurface(HWND control) {
    const WindowRecord* record = control ? FindRecord(control) : nullptr;
    return record ? record->surface.get() : nullptr;
}

void ReleaseSurface(HWND control) {
    WindowRecord* record = control ? FindRecord(control) : nullptr;
    if (!record || !record->surface) return;
    if (currentSurface == record->surface.get()) currentSurface = nullptr;
    record->surface.reset();
}

GraphicSurface* CurrentSurface() { return currentSurface; }

void CreateMemorySurface(std::int32_t width, std::int32_t height) {
    if (currentSurface) return;
    memorySurface = GraphicSurface::Memory(width, height);
    currentSurface = memorySurface.get();
}

void DestroyCurrentSurface() {
    GraphicSurface* current = std::exchange(currentSurface, nullptr);
    if (!current) return;
    if (current == memorySurface.get()) return memorySurface.reset();
    for (auto& entry : records)
        if (entry.second.surface.get() == current) entry.second.surface.reset();
}

void RunModal(WindowHandle window, EventHandler handler, void* context, std::int32_t* result) {
    SetForegroundWindow(window);
    handler(context, window, WM_INITDIALOG, reinterpret_cast<WPARAM>(window), 0);
    RECT client{};
    GetClientRect(window, &client);
    handler(context, window, WM_SIZE, SIZE_RESTORED,
            MAKELPARAM(client.right - client.left, client.bottom - client.top));
    WindowRecord* record = FindRecord(window);
    if (!record) return;
    record->handler = handler;
    record->context = context;
    record->resultDestination = result;
    ShowWindow(window, record->showCommand);
    RunMessageLoop(window);
}

void EndMainDialog(WindowHandle window, std::int32_t result) {
    WindowRecord* record = FindRecord(window);
    if (!record) return;
    if (record->resultDestination) *record->resultDestination = result;
    SendMessageW(window, WM_CLOSE, 0, 0);
    DestroyWindow(window);
}

std::string ReadCaption(WindowHandle window) {
    const int length = GetWindowTextLengthW(window);
    if (length < 0) return {};
    std::wstring text;
    try {
        text.resize(std::size_t(length) + 1);
    } catch (const std::bad_alloc&) {
        return {};
    }
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(copied > 0 ? std::size_t(copied) : 0);
    return WideToAnsi(text);
}

void WriteCaption(WindowHandle window, const std::string& text) { SetWindowTextW(window, AnsiToWide(text).c_str()); }

void CopyToClipboard(WindowHandle window, const std::string& text) {
    const std::wstring wide = AnsiToWide(text);
    if (!OpenClipboard(window)) return;
    EmptyClipboard();
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* at = GlobalLock(memory)) {
            std::memcpy(at, wide.c_str(), bytes);
            GlobalUnlock(memory);
            // The clipboard owns the memory once it takes it.
            if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

namespace {

// A pane's control: an owner-drawn static of its place with a surface of
// its own, made when the pane is first shown (ids after the surface's).
HWND PaneControl(HWND window, WindowPane pane) {
    const int id = pane == WindowPane::HexView ? HexPaneId : StatusPaneId;
    if (HWND made = GetDlgItem(window, id)) return made;
    const PanePlace place = pane == WindowPane::HexView ? HexPanePlace : StatusPanePlace;
    HWND control = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_OWNERDRAW, place.x, place.y, place.width,
                                   place.height, window, reinterpret_cast<HMENU>(INT_PTR(id)), ProgramModule(), nullptr);
    if (!control) return nullptr;
    WindowRecord record;
    record.window = control;
    record.parent = window;
    record.graphicSurface = true;
    records[control] = std::move(record);
    records[control].surface = AttachSurface(control);
    return control;
}

}  // namespace

void ShowPane(WindowHandle window, WindowPane pane, const Picture& picture) {
    if (!FindRecord(window)) return;
    HWND control = PaneControl(window, pane);
    if (!control) return;
    GraphicSurface* surface = ControlSurface(control);
    if (picture && surface) surface->Show(picture, ShowSteps::OneStep);
    const bool wasShown = IsWindowVisible(control);
    ShowWindow(control, picture ? SW_SHOWNA : SW_HIDE);
    const auto shown = [&](WindowPane which) {
        HWND c = GetDlgItem(window, which == WindowPane::HexView ? HexPaneId : StatusPaneId);
        return c && IsWindowVisible(c);
    };
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    // The zoom shown stays: the window is resized by the pane alone. A
    // maximised window keeps its size, and the zoom is what it holds.
    const WindowRecord* record = FindRecord(window);
    const bool status = shown(WindowPane::StatusLine), hex = shown(WindowPane::HexView);
    RECT workArea{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
    // A grown window keeps its zoom as far as the work area holds it with the pane.
    const int zoom = FittingZoom(record->zoom, status, hex, workArea.right - workArea.left, workArea.bottom - workArea.top,
                                 (outer.right - outer.left) - (client.right - client.left),
                                 (outer.bottom - outer.top) - (client.bottom - client.top));
    const int width = ClientWidthAt(zoom, hex), height = ClientHeightAt(zoom, status);
    if (IsZoomed(window) || (client.right - client.left == width && client.bottom - client.top == height)) {
        if (record->grown && wasShown != bool(picture)) ApplyLayout(window);
        return;
    }
    const int outerWidth = width + (outer.right - outer.left) - (client.right - client.left);
    const int outerHeight = height + (outer.bottom - outer.top) - (client.bottom - client.top);
    // A window grown past the work area's edge moves back inside it, so
    // that the panes it grew for can be seen.
    const int x = std::max<int>(workArea.left, std::min<int>(outer.left, workArea.right - outerWidth));
    const int y = std::max<int>(workArea.top, std::min<int>(outer.top, workArea.bottom - outerHeight));
    SetWindowPos(window, nullptr, x, y, outerWidth, outerHeight, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void StartWindowTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs) {
    SetTimer(window, id, periodMs, nullptr);
}

void StopWindowTimer(WindowHandle window, std::uintptr_t id) { KillTimer(window, id); }

namespace {

bool PaneShown(HWND window, int id) {
    HWND control = GetDlgItem(window, id);
    return control && IsWindowVisible(control);
}

// The surface control and the panes where the layout of the client area
// puts them; the surface paints its raster at the layout's zoom
// (PaintSurface). Only a grown window is laid out again: until the grow
// key, every control stays exactly where it was made.
void ApplyLayout(HWND window) {
    WindowRecord* record = FindRecord(window);
    if (!record) return;
    RECT client{};
    GetClientRect(window, &client);
    const WindowLayout layout =
        LayoutFor(client.right, client.bottom, PaneShown(window, StatusPaneId), PaneShown(window, HexPaneId));
    record->zoom = layout.zoom;
    constexpr UINT Move = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    if (HWND surface = SurfaceControl(window))
        SetWindowPos(surface, nullptr, layout.rasterX - 1, layout.rasterY - 1, SurfaceWidth * layout.zoom + 2,
                     SurfaceHeight * layout.zoom + 2, Move);
    for (const auto& [id, place] : {std::pair{StatusPaneId, layout.status}, std::pair{HexPaneId, layout.hex}})
        if (HWND pane = GetDlgItem(window, id)) SetWindowPos(pane, nullptr, place.x, place.y, place.width, place.height, Move);
    InvalidateRect(window, nullptr, TRUE);
}

// The grow key: the frame resizable and maximisable from now on, and the
// window at the next whole zoom the work area holds, after the largest the
// first one; the client area as the layout wants it, the frame kept inside
// the work area.
void Grow(HWND window) {
    WindowRecord* record = FindRecord(window);
    if (!record) return;
    if (IsZoomed(window)) ShowWindow(window, SW_RESTORE);
    if (!record->grown) {
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
        SetWindowLongPtrW(window, GWL_STYLE, style | WS_THICKFRAME | WS_MAXIMIZEBOX);
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        record->grown = true;
    }
    RECT outer{}, client{}, workArea{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
    const int frameWidth = (outer.right - outer.left) - client.right;
    const int frameHeight = (outer.bottom - outer.top) - client.bottom;
    const bool status = PaneShown(window, StatusPaneId), hex = PaneShown(window, HexPaneId);
    const int zoom = NextGrowZoom(record->zoom, status, hex, workArea.right - workArea.left,
                                  workArea.bottom - workArea.top, frameWidth, frameHeight);
    const int outerWidth = ClientWidthAt(zoom, hex) + frameWidth;
    const int outerHeight = ClientHeightAt(zoom, status) + frameHeight;
    const int x = std::max<int>(workArea.left, std::min<int>(outer.left, workArea.right - outerWidth));
    const int y = std::max<int>(workArea.top, std::min<int>(outer.top, workArea.bottom - outerHeight));
    SetWindowPos(window, nullptr, x, y, outerWidth, outerHeight, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    ApplyLayout(window);
}

}  // namespace
