// The window shell on POSIX, over SDL2: one window whose dialog
// procedure wraps the attached handler and gives every message the default
// handling a Win32 dialog would, and a loop that blocks until the next event,
// timer tick or present falls due. The window presents the surface's store
// 1:1, or at the whole zoom the grown window holds (window_layout.h),
// whenever it has changed, at most once per display refresh; frames of
// the live mode are handed to the handler at that same pace.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/shell.h"
#include "shell/shell_sdl.h"
#include "shell/window_layout.h"
#include "display/pixel_buffer.h"
#include "display/surface.h"
#include "display/surface_sdl.h"

namespace {

constexpr std::uint32_t DialogGrey = 0xF0F0F0;   // 0xRRGGBB
constexpr std::uint32_t BorderColour = 0x646464;  // 0xRRGGBB

// Video drivers that show nothing to anyone.
constexpr const char* InvisibleDrivers[] = {"offscreen", "dummy", "evdev", "KMSDRM"};

struct WindowDestroyer {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
using SdlWindow = std::unique_ptr<SDL_Window, WindowDestroyer>;

// The shell's record of each window it makes, found by handle.
struct WindowRecord {
    WindowHandle parent = nullptr;
    SdlWindow sdl;                   // the main window only
    EventHandler handler = nullptr;  // attached by RunModal
    void* context = nullptr;         // handed back to the handler
    std::int32_t* result = nullptr;
    bool isSurface = false;
    std::unique_ptr<GraphicSurface> surface;  // the surface control's own, until released
    bool shown = false;
    bool ending = false;
    Picture panes[2];  // by WindowPane; none: not shown
    bool grown = false;  // the grow key made the window resizable
};

struct Timer {
    WindowHandle window;
    std::uintptr_t id;
    std::uint32_t periodMs;
    std::uint64_t dueMs;
};

// When pictures may reach the screen: the surface's change count last
// presented, when the next present may come, and whether frames come faster
// than that, so that the loop looks for one at each slot by itself.
struct Pace {
    std::uint64_t presented = 0;
    // The window surface that holds the store's rows below those changed
    // since: a new one (a new window, a resize) is copied whole.
    const SDL_Surface* copiedTo = nullptr;
    std::uint64_t nextMs = 0;
    std::uint64_t intervalMs = 1000 / MostPresentsPerSecond;
    bool looking = false;
};

// Never destroyed: when the X server goes away Xlib ends the process with
// exit(1), and a window destroyed by an exit handler then waits for the dead
// server's answer forever, spinning. The process's end releases it all.
struct ShellState {
    bool displayOpen = false;
    Uint32 wakeEvent = Uint32(-1);  // SDL_RegisterEvents' type for WakeWindow
    // Set by WakeWindow from any thread: a frame waits to be handed to the
    // handler. Wakes until the handler is sent it fold into it.
    std::atomic<bool> frameWaiting{false};
    // Whether a frame needs a wake: false while the loop will look at
    // frameWaiting by the next present slot anyway. Waking a waiting loop
    // costs a round trip through the X server.
    std::atomic<bool> wakeNeeded{true};
    // Where the loop waits itself: the X server's connection and an eventfd
    // that WakeWindow writes. SDL's own wait pumps its events twice around
    // each sleep, a dozen reads of the connection that find nothing; one
    // pump before the sleep is enough. -1: SDL's wait (another video driver).
    std::atomic<int> connection{-1};  // read by WakeWindow on the port's thread
    int wakeFd = -1;
    std::string windowFailure;
    Pace pace;
    std::uintptr_t lastHandle = 0;
    std::map<WindowHandle, WindowRecord> records;
    std::vector<Timer> timers;
    // The current surface (display/surface.h): the first one made, a
    // window's or the windowless one a test or a tool asks for.
    GraphicSurface* current = nullptr;
    std::unique_ptr<GraphicSurface> memory;
};
ShellState& shell = *new ShellState;

// Handles are numbers that never name freed memory, so a handle kept after
// its window is gone is simply not found.
WindowHandle NewHandle() { return reinterpret_cast<WindowHandle>(++shell.lastHandle); }

WindowRecord* Find(WindowHandle window) {
    auto it = shell.records.find(window);
    return it == shell.records.end() ? nullptr : &it->second;
}

WindowHandle SurfaceOf(WindowHandle parent) {
    for (auto& [handle, record] : shell.records)
        if (record.parent == parent && record.isSurface) return handle;
    return nullptr;
}

// The window's surface object, or null.
GraphicSurface* SurfaceObjectOf(WindowHandle parent) {
    WindowRecord* control = Find(SurfaceOf(parent));
    return control ? control->surface.get() : nullptr;
}

// How many times the window's surface has changed; 0 without one.
std::uint64_t ChangesOf(WindowHandle window) {
    const GraphicSurface* surface = SurfaceObjectOf(window);
    return surface ? SurfaceChanges(*surface) : 0;
}

LResult Send(WindowHandle window, MessageId message, WParam wParam, LParam lParam);
void Grow(WindowHandle window);

// --- painting -------------------------------------------------------------

std::uint32_t MapColour(const SDL_Surface* target, std::uint32_t rgb) {
    return SDL_MapRGB(target->format, Uint8(rgb >> 16), Uint8(rgb >> 8), Uint8(rgb));
}

SDL_Surface* ShownTarget(WindowHandle window) {
    WindowRecord* record = Find(window);
    if (!record || !record->sdl || !record->shown) return nullptr;
    return SDL_GetWindowSurface(record->sdl.get());
}

// The store at a whole zoom onto the target from `origin`: `columns` x
// `rows` pixels of the target, each store pixel `zoom` x `zoom` of them.
void CopyZoomed(SDL_Surface* target, std::uint8_t* origin, const PixelStore& store, int columns, int rows, int zoom) {
    std::vector<std::uint32_t> line(static_cast<std::size_t>(columns));
    for (int y = 0; y < rows; ++y) {
        if (y % zoom == 0) {
            const auto* from = reinterpret_cast<const std::uint8_t*>(store.Bytes()) + std::size_t(y / zoom) * store.RowBytes();
            for (int x = 0; x < columns; ++x) std::memcpy(&line[std::size_t(x)], from + 4 * std::size_t(x / zoom), 4);
        }
        SDL_ConvertPixels(columns, 1, SDL_PIXELFORMAT_RGB888, line.data(), columns * 4, target->format->format,
                          origin + std::ptrdiff_t(y) * target->pitch, target->pitch);
    }
}

// The surface onto the window's client area, where and at the zoom the
// layout says: its rows (and, at zoom 1, its columns) that changed since the
// last copy into this window surface, or all of them. The store's bytes are B,
// G, R, X: XRGB8888, which is what an X11 window surface holds, so a live
// frame's dots are painted straight there at zoom 1; a window surface of
// another format gets the store converted. Answers the rectangle it wrote.
SDL_Rect CopyStore(SDL_Surface* target, GraphicSurface* surface, bool whole, const WindowLayout& layout) {
    if (!target || !surface) return {};
    const PixelBufferHeader size = SurfaceSize(*surface);
    const std::int32_t changed = TakeChangedRows(*surface);
    const std::int32_t changedColumns = TakeChangedColumns(*surface);
    whole = whole || target != shell.pace.copiedTo;
    shell.pace.copiedTo = target;
    const int zoom = layout.zoom;
    // A window manager may force another size on the window: stay inside.
    // Zoomed, every column is copied: only the rows tell what changed.
    const int columns = whole || zoom > 1 ? size.width : changedColumns;
    const int width = std::min({columns, SurfaceWidth, (target->w - layout.rasterX + zoom - 1) / zoom});
    const int height =
        std::min({whole ? size.height : changed, SurfaceHeight, (target->h - layout.rasterY + zoom - 1) / zoom});
    if (width <= 0 || height <= 0) return {};
    if (SDL_LockSurface(target) != 0) {
        shell.pace.copiedTo = nullptr;  // the rows taken did not arrive
        return {};
    }
    auto* origin = static_cast<std::uint8_t*>(target->pixels) + layout.rasterY * target->pitch +
                   layout.rasterX * target->format->BytesPerPixel;
    const int rows = std::min(height * zoom, target->h - layout.rasterY);
    if (zoom > 1)
        CopyZoomed(target, origin, SurfaceStore(*surface), std::min(width * zoom, target->w - layout.rasterX), rows,
                   zoom);
    else if (target->format->format == SDL_PIXELFORMAT_RGB888)
        DrawSurfaceOnto(*surface, PixelRows{reinterpret_cast<char*>(origin), std::size_t(target->pitch)}, width,
                        height);
    else {
        const PixelStore& store = SurfaceStore(*surface);
        SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB888, store.Bytes(), int(store.RowBytes()),
                          target->format->format, origin, target->pitch);
    }
    SDL_UnlockSurface(target);
    return {layout.rasterX, layout.rasterY, zoom > 1 ? std::min(SurfaceWidth * zoom, target->w - layout.rasterX) : width,
            zoom > 1 ? rows : height};
}

std::uint64_t NowMs() { return SDL_GetTicks64(); }

void Presented(WindowHandle window) {
    shell.pace.presented = ChangesOf(window);
    shell.pace.nextMs = NowMs() + shell.pace.intervalMs;
}

// The window's layout for its size now and the panes it shows. Until the
// grow key the layout is the fixed one, whatever size a window manager
// forces on the window.
WindowLayout LayoutOf(WindowHandle window) {
    const WindowRecord* record = Find(window);
    if (!record || !record->sdl) return LayoutFor(MainClientWidth, MainClientHeight, false, false);
    const bool status = bool(record->panes[0]), hex = bool(record->panes[1]);
    int width = ClientWidthWith(hex), height = ClientHeightWith(status);
    if (record->grown) SDL_GetWindowSize(record->sdl.get(), &width, &height);
    return LayoutFor(width, height, status, hex);
}

PanePlace PlaceOf(const WindowLayout& layout, int pane) { return pane == 1 ? layout.hex : layout.status; }

// A pane's picture onto its place in the window surface, the dialog's grey
// where the picture does not reach; nothing outside the window. Answers the
// rectangle written.
SDL_Rect CopyPane(SDL_Surface* target, const PanePlace& place, const Picture& picture) {
    SDL_Rect at{place.x, place.y, std::min(place.width, target->w - place.x), std::min(place.height, target->h - place.y)};
    if (at.w <= 0 || at.h <= 0) return {0, 0, 0, 0};
    SDL_FillRect(target, &at, MapColour(target, DialogGrey));
    PixelBufferHeader size{};
    if (!picture || !PixelBufferIsComplete(*picture, size)) return at;
    const int width = std::min(size.width, at.w), height = std::min(size.height, at.h);
    if (SDL_LockSurface(target) != 0) return at;
    auto* origin = static_cast<std::uint8_t*>(target->pixels) + at.y * target->pitch + at.x * target->format->BytesPerPixel;
    SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB888, picture->data() + PixelBufferHeaderSize,
                      int(std::size_t(size.width) * BytesPerPixel), target->format->format, origin, target->pitch);
    SDL_UnlockSurface(target);
    return at;
}

// The whole client area: dialog grey, the surface's border, the surface,
// the panes shown.
void PaintWindow(WindowHandle window) {
    SDL_Surface* target = ShownTarget(window);
    if (!target) return;
    SDL_FillRect(target, nullptr, MapColour(target, DialogGrey));
    const WindowLayout layout = LayoutOf(window);
    for (int pane = 0; pane < 2; ++pane)
        if (Find(window)->panes[pane]) CopyPane(target, PlaceOf(layout, pane), Find(window)->panes[pane]);
    const SDL_Rect f = {layout.rasterX - 1, layout.rasterY - 1, SurfaceWidth * layout.zoom + 2,
                        SurfaceHeight * layout.zoom + 2};
    const SDL_Rect edges[] = {{f.x, f.y, f.w, 1}, {f.x, f.y + f.h - 1, f.w, 1},
                              {f.x, f.y, 1, f.h}, {f.x + f.w - 1, f.y, 1, f.h}};
    SDL_FillRects(target, edges, 4, MapColour(target, BorderColour));
    CopyStore(target, SurfaceObjectOf(window), true, layout);
    SDL_UpdateWindowSurface(Find(window)->sdl.get());
    Presented(window);
}

// Takes a present's slot: the surface's picture if it changed, and the next
// slot an interval later either way. With nowhere to show it, the change
// counts as shown: the loop must not wait for it again at once.
void Present(WindowHandle window) {
    if (ChangesOf(window) != shell.pace.presented) {
        if (SDL_Surface* target = ShownTarget(window); target && SurfaceObjectOf(window)) {
            // Only the rows and columns copied go to the server: the rest
            // are the same in both pictures, and the window holds them.
            const SDL_Rect changed = CopyStore(target, SurfaceObjectOf(window), false, LayoutOf(window));
            if (changed.w > 0 && changed.h > 0) SDL_UpdateWindowSurfaceRects(Find(window)->sdl.get(), &changed, 1);
        }
    }
    Presented(window);
}

// The surface's new picture, once per change and at the screen's pace.
void PresentIfChanged(WindowHandle window) {
    if (ChangesOf(window) == shell.pace.presented || NowMs() < shell.pace.nextMs) return;
    Present(window);
}

// The display's refresh sets the pace, up to MostPresentsPerSecond; a driver
// that does not say gets that cap.
void TakeRefreshRate(SDL_Window* window) {
    SDL_DisplayMode mode{};
    const int index = SDL_GetWindowDisplayIndex(window);
    int perSecond = MostPresentsPerSecond;
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0)
        perSecond = std::min(mode.refresh_rate, MostPresentsPerSecond);
    shell.pace.intervalMs = std::uint64_t(1000 / perSecond);
}

// --- the dialog procedure -------------------------------------------------

void ReleaseRecords(WindowHandle window) {
    if (!Find(window)) return;
    if (WindowHandle child = SurfaceOf(window)) {
        if (shell.current == Find(child)->surface.get()) shell.current = nullptr;
        shell.records.erase(child);
    }
    std::erase_if(shell.timers, [window](const Timer& t) { return t.window == window; });
    // Hidden, the window is gone for everyone; it is left to the process's
    // end, not destroyed (see CloseDisplay).
    if (WindowRecord* record = Find(window); record && record->sdl) SDL_HideWindow(record->sdl.release());
    shell.records.erase(window);
}

LResult CopyCaption(WindowHandle window, WParam capacity, LParam buffer) {
    const char* title = SDL_GetWindowTitle(Find(window)->sdl.get());
    if (capacity == 0 || buffer == 0) return 0;
    const std::size_t copied = std::min<std::size_t>(std::strlen(title), capacity - 1);
    auto* into = reinterpret_cast<char*>(buffer);
    std::memcpy(into, title, copied);
    into[copied] = '\0';
    return LResult(copied);
}

// What a dialog does with a message that its handler left unhandled.
LResult DefaultHandling(WindowHandle window, MessageId message, WParam wParam, LParam lParam) {
    WindowRecord* record = Find(window);
    if (!record || !record->sdl) return 0;
    switch (message) {
        case WM_NCDESTROY: ReleaseRecords(window); return 1;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) != SC_CLOSE) return 0;
            EndMainDialog(window, 0);
            return 1;
        case WM_SETTEXT: SDL_SetWindowTitle(record->sdl.get(), reinterpret_cast<const char*>(lParam)); return 1;
        case WM_GETTEXTLENGTH: return LResult(std::strlen(SDL_GetWindowTitle(record->sdl.get())));
        case WM_GETTEXT: return CopyCaption(window, wParam, lParam);
        default: return 0;
    }
}

// Every message to the main window comes through here: the handler first,
// then, when it returns 0, the default handling.
LResult MainDialogProc(WindowHandle window, MessageId message, WParam wParam, LParam lParam) {
    if (message == WM_INITDIALOG || message == WM_ACTIVATE) return 0;
    WindowRecord* record = Find(window);
    if (record && record->handler) {
        if (LResult handled = record->handler(record->context, window, message, wParam, lParam)) return handled;
    }
    return DefaultHandling(window, message, wParam, lParam);
}

LResult Send(WindowHandle window, MessageId message, WParam wParam, LParam lParam) {
    return MainDialogProc(window, message, wParam, lParam);
}

// --- the loop -------------------------------------------------------------

// Milliseconds until the next tick, present or look for a frame is due, or
// -1 with nothing due.
int WaitBudget(WindowHandle window) {
    const std::uint64_t now = NowMs();
    const std::uint64_t slot = shell.pace.nextMs;
    std::uint64_t due = UINT64_MAX;
    for (const Timer& t : shell.timers) due = std::min(due, t.dueMs);
    if (ChangesOf(window) != shell.pace.presented) due = std::min(due, slot);
    // A frame that had to wait for its slot: frames come faster than the
    // screen's pace, and the loop looks at each slot. An open slot with no
    // frame ends that, and wakes bring the next frame at once.
    const bool waiting = shell.frameWaiting;
    if (waiting && now < slot) shell.pace.looking = true;
    if (!waiting && now >= slot) shell.pace.looking = false;
    if (shell.pace.looking) due = std::min(due, slot);
    // Published before frameWaiting is read again (both sequentially
    // consistent): a wake that this read misses sees this answer or a later
    // one, and pushes when the loop would not look by the slot.
    shell.wakeNeeded = due > slot;
    if (shell.frameWaiting) due = std::min(due, slot);
    if (due == UINT64_MAX) return -1;
    return due <= now ? 0 : int(std::min<std::uint64_t>(due - now, INT32_MAX));
}

// One WM_TIMER per timer that has fallen due, however long ago: ticks missed
// while the handler was busy do not pile up, and the rhythm is kept.
void DeliverDueTicks() {
    const std::uint64_t now = NowMs();
    std::vector<Timer> due;
    for (Timer& t : shell.timers) {
        if (t.dueMs > now) continue;
        due.push_back(t);
        t.dueMs += (now - t.dueMs) / t.periodMs * t.periodMs + t.periodMs;
    }
    for (const Timer& t : due) {
        const bool stillRunning = std::any_of(shell.timers.begin(), shell.timers.end(), [&](const Timer& s) {
            return s.window == t.window && s.id == t.id;
        });
        if (stillRunning && Find(t.window)) Send(t.window, WM_TIMER, t.id, 0);
    }
}

// A frame waiting since a wake goes to the handler when a present may
// follow it at once: the handler draws no frame that would not be shown.
void DeliverPendingFrame(WindowHandle window) {
    if (NowMs() < shell.pace.nextMs || !shell.frameWaiting) return;
    // Cleared before the handler looks: a frame completed from here on is
    // one more.
    shell.frameWaiting = false;
    Send(window, WM_FRAMEREADY, 0, 0);
    // The frame's picture goes out in the same slot, and the slot is taken
    // whether or not the handler drew one.
    if (Find(window)) Present(window);
}

void CloseCommand(WindowHandle window) { Send(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

// The view's keys, as the keyboard's layout names them.
struct ViewKeyEntry {
    SDL_Keycode code;
    ViewKey key;
};
constexpr ViewKeyEntry ViewKeys[] = {
    {SDLK_PLUS, ViewKey::ZoomIn},     {SDLK_KP_PLUS, ViewKey::ZoomIn},  {SDLK_EQUALS, ViewKey::ZoomIn},
    {SDLK_MINUS, ViewKey::ZoomOut},   {SDLK_KP_MINUS, ViewKey::ZoomOut}, {SDLK_0, ViewKey::AsDrawn},
    {SDLK_KP_0, ViewKey::AsDrawn},    {SDLK_PAGEUP, ViewKey::PageUp},   {SDLK_PAGEDOWN, ViewKey::PageDown},
    {SDLK_HOME, ViewKey::Top},        {SDLK_END, ViewKey::End},         {SDLK_LEFT, ViewKey::Left},
    {SDLK_RIGHT, ViewKey::Right},     {SDLK_UP, ViewKey::Up},           {SDLK_DOWN, ViewKey::Down},
    {SDLK_i, ViewKey::Inspect},       {SDLK_LEFTBRACKET, ViewKey::Older}, {SDLK_RIGHTBRACKET, ViewKey::Newer},
    {SDLK_t, ViewKey::StatusLine},    {SDLK_h, ViewKey::HexView},
};

void OnKey(WindowHandle window, const SDL_KeyboardEvent& key) {
    const SDL_Keycode code = key.keysym.sym;
    if (code == SDLK_F4 && (key.keysym.mod & KMOD_ALT)) CloseCommand(window);
    // Enter and Esc reach the dialog as its default buttons and end nothing.
    if (code == SDLK_RETURN || code == SDLK_KP_ENTER) Send(window, WM_COMMAND, IDOK, 0);
    if (code == SDLK_ESCAPE) Send(window, WM_COMMAND, IDCANCEL, 0);
    if (code == SDLK_s && (key.keysym.mod & KMOD_CTRL)) Send(window, WM_COMMAND, SaveCommandId, 0);
    if (key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return;
    for (const ViewKeyEntry& entry : ViewKeys)
        if (entry.code == code) Send(window, WM_VIEWKEY, WParam(entry.key), 0);
}

// The live words' keys by the character typed, as Windows' WM_CHAR gives
// them, so that both platforms take the same keys on any keyboard layout.
void OnText(WindowHandle window, const char* text) {
    if (text[0] == '\0' || text[1] != '\0') return;
    // Ctrl+S saves; no character with Ctrl, Alt or the system key held is a word's key.
    if (SDL_GetModState() & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return;
    for (const WordKey& entry : WordKeys)
        if (entry.character == text[0]) Send(window, WM_VIEWKEY, WParam(entry.key), 0);
    if (std::find(std::begin(GrowKeys), std::end(GrowKeys), text[0]) != std::end(GrowKeys)) Grow(window);
}

// A window position in the surface's own pixels, the zoom undone; nothing
// outside it.
std::optional<LParam> OnSurface(WindowHandle window, int x, int y) {
    const auto at = RasterPointAt(LayoutOf(window), x, y);
    if (!at) return std::nullopt;
    return PositionParam(at->x, at->y);
}

// A window position in the hex view's pane, where it is shown.
std::optional<LParam> OnHexPane(WindowHandle window, int x, int y) {
    const WindowRecord* record = Find(window);
    if (!record || !record->panes[1]) return std::nullopt;
    const auto at = PanePointAt(LayoutOf(window).hex, x, y);
    if (!at) return std::nullopt;
    return PositionParam(at->x, at->y);
}

void OnPointer(WindowHandle window, PointerAction action, int x, int y) {
    const auto at = OnSurface(window, x, y);
    if (at) return void(Send(window, WM_VIEWPOINTER, WParam(action), *at));
    if (action == PointerAction::Move) Send(window, WM_VIEWPOINTER, WParam(PointerAction::Leave), 0);
    if (const auto pane = OnHexPane(window, x, y); pane && Find(window))
        Send(window, WM_PANEPOINTER, WParam(action), *pane);
}

void OnWheel(WindowHandle window, const SDL_MouseWheelEvent& wheel) {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    const auto at = OnSurface(window, x, y);
    const int notches = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
    if (!at || notches == 0) return;
    const WParam zoom = (SDL_GetModState() & KMOD_CTRL) ? ViewWheelZoom : 0;
    Send(window, WM_VIEWWHEEL, WParam(std::uint16_t(std::int16_t(notches))) | zoom, *at);
}

void OnWindowEvent(WindowHandle window, const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE: CloseCommand(window); break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED: PaintWindow(window); break;
        case SDL_WINDOWEVENT_LEAVE: Send(window, WM_VIEWPOINTER, WParam(PointerAction::Leave), 0); break;
        default: break;
    }
}

void Dispatch(WindowHandle window, const SDL_Event& event) {
    WindowRecord* record = Find(window);
    if (!record) return;
    const Uint32 ours = SDL_GetWindowID(record->sdl.get());
    switch (event.type) {
        // SIGINT and SIGTERM arrive here too: SDL turns them into SDL_QUIT.
        case SDL_QUIT: CloseCommand(window); break;
        case SDL_WINDOWEVENT:
            if (event.window.windowID == ours) OnWindowEvent(window, event.window);
            break;
        case SDL_KEYDOWN:
            if (event.key.windowID == ours) OnKey(window, event.key);
            break;
        case SDL_TEXTINPUT:
            if (event.text.windowID == ours) OnText(window, event.text.text);
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.windowID == ours) OnPointer(window, PointerAction::Move, event.motion.x, event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.windowID == ours && event.button.button == SDL_BUTTON_LEFT)
                OnPointer(window, event.type == SDL_MOUSEBUTTONDOWN ? PointerAction::Press : PointerAction::Release,
                          event.button.x, event.button.y);
            break;
        case SDL_MOUSEWHEEL:
            if (event.wheel.windowID == ours) OnWheel(window, event.wheel);
            break;
        default: break;  // the wake event: frameWaiting says it
    }
}

// The next event, waiting at most `budget` ms (-1: with nothing due, until
// one comes). On X11 the loop sleeps in poll on the connection and the wake:
// SDL's queue is pumped first, which also takes in the events that a present's
// round trip read from the connection while it waited for its reply, so
// nothing lies unseen in a queue while the loop sleeps.
bool NextEvent(SDL_Event& event, int budget) {
    if (shell.connection < 0) return budget < 0 ? SDL_WaitEvent(&event) != 0 : SDL_WaitEventTimeout(&event, budget) != 0;
    if (SDL_PollEvent(&event)) return true;
    pollfd ready[] = {{shell.connection, POLLIN, 0}, {shell.wakeFd, POLLIN, 0}};
    if (poll(ready, 2, budget) <= 0) return false;  // a tick or a slot fell due, or a signal came
    if (ready[1].revents & POLLIN) {
        std::uint64_t wakes = 0;
        (void)!read(shell.wakeFd, &wakes, sizeof wakes);
    }
    // Anything on the connection, a hang-up too, goes to SDL: a lost server
    // ends the process there, where the loop would spin on it here.
    return ready[0].revents != 0 && SDL_PollEvent(&event);
}

// Blocks until an event comes or a tick or a present falls due; never spins.
void RunLoop(WindowHandle window) {
    while (Find(window)) {
        SDL_Event event;
        const bool got = NextEvent(event, WaitBudget(window));
        if (got) Dispatch(window, event);
        if (Find(window)) DeliverDueTicks();
        if (Find(window)) DeliverPendingFrame(window);
        if (Find(window)) PresentIfChanged(window);
    }
}

// The loop waits on the X server's connection itself where SDL draws
// through Xlib; elsewhere it leaves the waiting to SDL.
void WaitOnConnection(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (shell.wakeFd < 0 || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    shell.connection = ConnectionNumber(info.info.x11.display);
}

}  // namespace

// --- the shell seam ---------------------------------------------------------

WindowHandle CreateMainDialog() {
    if (!shell.displayOpen) return nullptr;
    SDL_Window* made = SDL_CreateWindow(MainDialogTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, MainClientWidth,
                                        MainClientHeight, SDL_WINDOW_HIDDEN);
    if (!made) {
        shell.windowFailure = SDL_GetError();
        return nullptr;
    }
    TakeRefreshRate(made);
    WaitOnConnection(made);
    const WindowHandle handle = NewHandle();
    shell.records[handle].sdl = SdlWindow(made);
    return handle;
}

std::string WindowFailure() { return shell.windowFailure; }

GraphicSurface* AddGraphicSurface(WindowHandle parent) {
    if (!Find(parent)) return nullptr;
    const WindowHandle handle = NewHandle();
    WindowRecord& control = shell.records[handle];
    control.parent = parent;
    control.isSurface = true;
    control.surface = GraphicSurface::Memory(SurfaceWidth, SurfaceHeight);
    if (!shell.current) shell.current = control.surface.get();
    return control.surface.get();
}

GraphicSurface* CurrentSurface() { return shell.current; }

void CreateMemorySurface(std::int32_t width, std::int32_t height) {
    if (shell.current) return;
    shell.memory = GraphicSurface::Memory(width, height);
    shell.current = shell.memory.get();
}

void DestroyCurrentSurface() {
    GraphicSurface* current = std::exchange(shell.current, nullptr);
    if (!current) return;
    if (current == shell.memory.get()) return shell.memory.reset();
    for (auto& entry : shell.records)
        if (entry.second.surface.get() == current) entry.second.surface.reset();
}

void RunModal(WindowHandle window, EventHandler handler, void* context, std::int32_t* result) {
    int width = 0, height = 0;
    if (WindowRecord* record = Find(window)) SDL_GetWindowSize(record->sdl.get(), &width, &height);
    handler(context, window, WM_INITDIALOG, reinterpret_cast<WParam>(window), 0);
    handler(context, window, WM_SIZE, SIZE_RESTORED, LParam((width & 0xFFFF) | ((height & 0xFFFF) << 16)));
    WindowRecord* record = Find(window);
    if (!record) return;
    record->handler = handler;
    record->context = context;
    record->result = result;
    record->shown = true;
    SDL_ShowWindow(record->sdl.get());
    PaintWindow(window);
    RunLoop(window);
}

void EndMainDialog(WindowHandle window, std::int32_t result) {
    WindowRecord* record = Find(window);
    if (!record || record->ending) return;
    record->ending = true;
    if (record->result) *record->result = result;
    Send(window, WM_CLOSE, 0, 0);
    Send(window, WM_DESTROY, 0, 0);
    Send(window, WM_NCDESTROY, 0, 0);
    // The window is gone whatever the handler answered.
    ReleaseRecords(window);
}

std::string ReadCaption(WindowHandle window) {
    WindowRecord* record = Find(window);
    if (!record || !record->sdl) return {};
    const LResult length = Send(window, WM_GETTEXTLENGTH, 0, 0);
    if (length < 0) return {};
    std::string text(std::size_t(length) + 1, '\0');
    const LResult copied = Send(window, WM_GETTEXT, WParam(text.size()), reinterpret_cast<LParam>(text.data()));
    text.resize(std::size_t(std::clamp<LResult>(copied, 0, length)));
    return text;
}

void WriteCaption(WindowHandle window, const std::string& text) {
    WindowRecord* record = Find(window);
    if (!record || !record->sdl) return;
    Send(window, WM_SETTEXT, 0, reinterpret_cast<LParam>(text.c_str()));
}

void CopyToClipboard(WindowHandle window, const std::string& text) {
    WindowRecord* record = Find(window);
    if (!record || !record->sdl) return;
    SDL_SetClipboardText(text.c_str());
}

namespace {

// A window grown past the display's usable edge moves back inside it, so
// that the panes it grew for can be seen.
void KeepOnDisplay(SDL_Window* window) {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &usable) != 0) return;
    int x = 0, y = 0, width = 0, height = 0, top = 0, left = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr);
    const int toX = std::max(usable.x + left, std::min(x, usable.x + usable.w - width));
    const int toY = std::max(usable.y + top, std::min(y, usable.y + usable.h - height));
    if (toX != x || toY != y) SDL_SetWindowPosition(window, toX, toY);
}

// The grow key: the window resizable from now on, and the next whole zoom
// that the display's usable area holds, after the largest the first one.
void Grow(WindowHandle window) {
    WindowRecord* record = Find(window);
    if (!record || !record->sdl) return;
    SDL_Window* sdl = record->sdl.get();
    if (!record->grown) SDL_SetWindowResizable(sdl, SDL_TRUE);
    record->grown = true;
    if (SDL_GetWindowFlags(sdl) & SDL_WINDOW_MAXIMIZED) SDL_RestoreWindow(sdl);
    SDL_Rect usable{0, 0, INT_MAX, INT_MAX};
    SDL_GetDisplayUsableBounds(std::max(SDL_GetWindowDisplayIndex(sdl), 0), &usable);
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right);
    const bool status = bool(record->panes[0]), hex = bool(record->panes[1]);
    const int zoom = NextGrowZoom(LayoutOf(window).zoom, status, hex, usable.w, usable.h, left + right, top + bottom);
    SDL_SetWindowSize(sdl, ClientWidthAt(zoom, hex), ClientHeightAt(zoom, status));
    KeepOnDisplay(sdl);
    PaintWindow(window);
}

}  // namespace

void ShowPane(WindowHandle window, WindowPane pane, const Picture& picture) {
    WindowRecord* record = Find(window);
    if (!record || !record->sdl) return;
    const int index = pane == WindowPane::HexView ? 1 : 0;
    // The zoom shown stays: the window is resized by the pane alone. A
    // maximised window keeps its size, and the zoom is what it holds.
    int zoom = LayoutOf(window).zoom;
    record->panes[index] = picture;
    const bool status = bool(record->panes[0]), hex = bool(record->panes[1]);
    if (zoom > 1) {
        // A grown window keeps its zoom as far as the display holds it with the pane.
        SDL_Rect usable{0, 0, INT_MAX, INT_MAX};
        SDL_GetDisplayUsableBounds(std::max(SDL_GetWindowDisplayIndex(record->sdl.get()), 0), &usable);
        int top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowBordersSize(record->sdl.get(), &top, &left, &bottom, &right);
        zoom = FittingZoom(zoom, status, hex, usable.w, usable.h, left + right, top + bottom);
    }
    const int width = ClientWidthAt(zoom, hex), height = ClientHeightAt(zoom, status);
    int was = 0, wasHigh = 0;
    SDL_GetWindowSize(record->sdl.get(), &was, &wasHigh);
    const bool maximised = SDL_GetWindowFlags(record->sdl.get()) & SDL_WINDOW_MAXIMIZED;
    if (!maximised && (was != width || wasHigh != height)) {
        // The new window surface is copied whole (CopyStore) and painted.
        SDL_SetWindowSize(record->sdl.get(), width, height);
        KeepOnDisplay(record->sdl.get());
        return PaintWindow(window);
    }
    if (maximised) return PaintWindow(window);
    if (!picture) return;
    if (SDL_Surface* target = ShownTarget(window)) {
        const SDL_Rect written = CopyPane(target, PlaceOf(LayoutOf(window), index), picture);
        if (written.w > 0) SDL_UpdateWindowSurfaceRects(record->sdl.get(), &written, 1);
    }
}

void StartWindowTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs) {
    if (!Find(window) || periodMs == 0) return;
    StopWindowTimer(window, id);
    shell.timers.push_back({window, id, periodMs, NowMs() + periodMs});
}

void StopWindowTimer(WindowHandle window, std::uintptr_t id) {
    std::erase_if(shell.timers, [&](const Timer& t) { return t.window == window && t.id == id; });
}

void PresentNow(WindowHandle window) {
    if (Find(window)) PresentIfChanged(window);
}

void TellUser(const std::string& line) { std::fprintf(stderr, "serialdots: %s\n", line.c_str()); }

// A terminal is where a Linux user started the program from: the caption
// stays as it is.
std::string NoteNotSaved(const std::string& reason) {
    TellUser("not saved: " + reason);
    return "";
}

// Safe from any thread: a write to the loop's eventfd where it waits itself,
// else an event pushed to SDL's queue, which wakes SDL's wait. One wake
// stands for every frame that comes before the handler is sent
// WM_FRAMEREADY, and none is sent when the loop looks for a frame by its
// present slot anyway.
void WakeWindow(WindowHandle) {
    if (shell.wakeEvent == Uint32(-1) || shell.frameWaiting.exchange(true) || !shell.wakeNeeded) return;
    if (shell.connection >= 0) {
        const std::uint64_t one = 1;
        (void)!write(shell.wakeFd, &one, sizeof one);
        return;
    }
    SDL_Event event{};
    event.type = shell.wakeEvent;
    SDL_PushEvent(&event);
}

// --- start-up ---------------------------------------------------------------

bool OpenDisplay(std::string& reason) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        reason = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    // The window surface is plain memory sent to the server: exact pixels,
    // and no probing of OpenGL at start. A desktop tool, not a game: leave
    // the compositor alone.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // SDL connects to the session bus in every SDL_Init, and without one
    // libdbus tries to start it (dbus-launch). No hint or init flag of SDL
    // 2.26 stops that, only changing the environment would; and where a
    // session bus runs, SDL uses it for the window (input methods, the
    // screen saver). So it stays.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        reason = std::string("cannot open the display: ") + SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    for (const char* invisible : InvisibleDrivers) {
        if (driver && SDL_strcasecmp(driver, invisible) == 0) {
            reason = std::string("no display: SDL's video driver \"") + driver + "\" shows nothing";
            SDL_Quit();
            return false;
        }
    }
    shell.wakeEvent = SDL_RegisterEvents(1);
    shell.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    shell.displayOpen = true;
    return true;
}

// The windows are left to the end of the process: SDL_Quit would destroy
// them, and a destroy can overtake a wake-up message that SDL sent to the
// window over its second X connection, an X error that ends the process
// with code 1. When the process ends, the server releases everything with
// the connections.
void CloseDisplay() {
    if (!shell.displayOpen) return;
    for (auto& entry : shell.records) (void)entry.second.sdl.release();
    shell.records.clear();
    shell.displayOpen = false;
}
