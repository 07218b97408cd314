// The surface on Windows: an owner-drawn "STATIC" control that shows a
// memory device context's bitmap 1:1. Every change goes into the bitmap;
// the control then repaints through its parent's WM_DRAWITEM.
#include "display/surface_gdi.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "display/pixel_buffer.h"
#include "display/surface.h"

namespace {

constexpr int FillAttempts = 10;
constexpr DWORD FillRetryPauseMs = 2;

// A window's device context, given back when done.
class WindowDC {
public:
    explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDC() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// A solid brush, deleted when done.
class SolidBrush {
public:
    explicit SolidBrush(COLORREF colour) : brush_(CreateSolidBrush(colour)) {}
    ~SolidBrush() {
        if (brush_) DeleteObject(brush_);
    }
    SolidBrush(const SolidBrush&) = delete;
    SolidBrush& operator=(const SolidBrush&) = delete;
    HBRUSH get() const { return brush_; }

private:
    HBRUSH brush_;
};

// The pixel store: a bitmap compatible with the display, selected into a
// memory context of its own for its whole life. On release the context's
// original bitmap goes back in before the store and the context are deleted.
class GdiPixelStore {
public:
    GdiPixelStore(HDC reference, int width, int height) : dc_(CreateCompatibleDC(reference)) {
        if (!dc_) return;
        bitmap_ = CreateCompatibleBitmap(reference, width, height);
        if (bitmap_) previous_ = SelectObject(dc_, bitmap_);
    }
    ~GdiPixelStore() {
        if (previous_) SelectObject(dc_, previous_);
        if (bitmap_) DeleteObject(bitmap_);
        if (dc_) DeleteDC(dc_);
    }
    GdiPixelStore(const GdiPixelStore&) = delete;
    GdiPixelStore& operator=(const GdiPixelStore&) = delete;
    bool ok() const { return dc_ && bitmap_ && previous_; }
    HDC dc() const { return dc_; }

private:
    HDC dc_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

}  // namespace

struct GraphicSurface::State {
    HWND window = nullptr;  // none for a memory surface
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::unique_ptr<GdiPixelStore> store;
    WNDPROC classProc = nullptr;
    WPARAM lastKey = 0;
    std::string painted;  // ShowDots' memory, kept for the next frame

    // A control that outlives its surface goes back to its class's handling.
    ~State() {
        if (window && classProc && IsWindow(window))
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(classProc));
    }
};

namespace {

using Surface = GraphicSurface::State;

// The window procedure has only the control to go by: the shell that keeps
// the control's surface finds it.
Surface* FindSurface(HWND window) {
    GraphicSurface* surface = ControlSurface(window);
    return surface ? &surface->Own() : nullptr;
}

// 32-bit pixels, rows from the top down (negative height), no compression.
BITMAPINFO PixelBufferFormat(std::int32_t width, std::int32_t height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

void FillStore(const Surface& surface, COLORREF colour, int attempts) {
    SolidBrush brush(colour);
    const RECT whole{0, 0, surface.width, surface.height};
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (FillRect(surface.store->dc(), &whole, brush.get())) return;
        Sleep(FillRetryPauseMs);
    }
}

// The window repaints now, from the store, without erasing first.
void Refresh(const Surface& surface) {
    if (!surface.window) return;
    InvalidateRect(surface.window, nullptr, FALSE);
    UpdateWindow(surface.window);
}

bool IsScrollRequest(UINT message) {
    return message == WM_HSCROLL || message == WM_VSCROLL || message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL;
}

bool IsKeyInput(UINT message) {
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_CHAR || message == WM_SYSCHAR;
}

LRESULT CALLBACK SurfaceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Surface* surface = FindSurface(window);
    if (!surface) return DefWindowProcW(window, message, wParam, lParam);
    const WNDPROC classProc = surface->classProc;
    if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;  // keys stay here, not with the dialog
    if (IsScrollRequest(message)) return 0;                 // the whole store is always shown
    if (message == WM_LBUTTONDOWN) SetFocus(window);
    if (IsKeyInput(message)) surface->lastKey = wParam;
    return CallWindowProcW(classProc, window, message, wParam, lParam);
}

// Store and fill shared by window and memory surfaces; null, with the state
// left to the caller, when the platform gives no store.
std::unique_ptr<GraphicSurface> MakeSurface(std::unique_ptr<Surface>& surface, HDC reference) {
    surface->store = std::make_unique<GdiPixelStore>(reference, surface->width, surface->height);
    if (!surface->store->ok()) return nullptr;
    FillStore(*surface, GetSysColor(COLOR_BTNFACE), 1);
    return std::make_unique<GraphicSurface>(std::move(surface));
}

}  // namespace

GraphicSurface::GraphicSurface(std::unique_ptr<State> state) : state_(std::move(state)) {}

GraphicSurface::~GraphicSurface() = default;

std::unique_ptr<GraphicSurface> AttachSurface(HWND control) {
    if (!control || FindSurface(control)) return nullptr;
    auto surface = std::make_unique<Surface>();
    surface->window = control;
    surface->classProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SurfaceProc)));
    RECT client{};
    GetClientRect(control, &client);
    surface->width = client.right - client.left;
    surface->height = client.bottom - client.top;
    WindowDC windowDc(control);
    std::unique_ptr<GraphicSurface> made = MakeSurface(surface, windowDc.get());
    if (made) return made;
    // Without a store the control is an ordinary static again.
    SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(surface->classProc));
    surface->window = nullptr;
    return nullptr;
}

bool PaintSurface(HWND control, HDC target) {
    const Surface* surface = FindSurface(control);
    if (!surface) return false;
    // A control made larger than its store (the window's grow key) shows
    // it at the largest whole zoom it holds, each pixel a square.
    RECT client{};
    GetClientRect(control, &client);
    const int zoom = std::max(1L, std::min(client.right / std::max(surface->width, 1), client.bottom / std::max(surface->height, 1)));
    if (zoom == 1) {
        BitBlt(target, 0, 0, surface->width, surface->height, surface->store->dc(), 0, 0, SRCCOPY);
        return true;
    }
    SetStretchBltMode(target, COLORONCOLOR);
    StretchBlt(target, 0, 0, surface->width * zoom, surface->height * zoom, surface->store->dc(), 0, 0, surface->width,
               surface->height, SRCCOPY);
    return true;
}

WPARAM SurfaceLastKey(HWND control) {
    const Surface* surface = FindSurface(control);
    return surface ? surface->lastKey : 0;
}

std::unique_ptr<GraphicSurface> GraphicSurface::Memory(std::int32_t width, std::int32_t height) {
    auto surface = std::make_unique<Surface>();
    surface->width = width;
    surface->height = height;
    WindowDC screenDc(nullptr);
    return MakeSurface(surface, screenDc.get());
}

void GraphicSurface::Clear(std::uint32_t colour) {
    FillStore(*state_, colour, FillAttempts);
    Refresh(*state_);
}

std::string GraphicSurface::ReadPixels() {
    const Surface* surface = state_.get();
    const std::size_t pixels = std::size_t(surface->width) * std::size_t(surface->height);
    std::string buffer;
    try {
        buffer.resize(PixelBufferHeaderSize + BytesPerPixel * pixels);
    } catch (const std::bad_alloc&) {
        return {};
    }
    StoreLE32(buffer.data(), std::uint32_t(surface->width));
    StoreLE32(buffer.data() + 4, std::uint32_t(surface->height));
    BITMAPINFO format = PixelBufferFormat(surface->width, surface->height);
    HDC dc = surface->store->dc();
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    if (!bitmap) return {};
    const int lines = GetDIBits(dc, static_cast<HBITMAP>(bitmap), 0, UINT(surface->height),
                                buffer.data() + PixelBufferHeaderSize, &format, DIB_RGB_COLORS);
    if (lines <= 0) return {};
    return buffer;
}

void GraphicSurface::WritePixels(std::string_view buffer) {
    const Surface* surface = state_.get();
    // Never read past the buffer's end, whatever its header says.
    PixelBufferHeader header{};
    if (!PixelBufferIsComplete(buffer, header)) return;
    BITMAPINFO format = PixelBufferFormat(header.width, header.height);
    HDC dc = surface->store->dc();
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    if (!bitmap) return;
    const int lines = SetDIBits(dc, static_cast<HBITMAP>(bitmap), 0, UINT(header.height),
                                buffer.data() + PixelBufferHeaderSize, &format, DIB_RGB_COLORS);
    if (lines <= 0) return;
    Refresh(*surface);
}

// Painted into memory kept for the next frame, then written as a picture.
void GraphicSurface::ShowDots(const std::shared_ptr<const PlacedDots>& dots) {
    if (!dots) return;
    std::string& painted = state_->painted;
    painted = PaintDots(*dots, std::move(painted));
    WritePixels(painted);
}

// A burst of the original drawing shows as it always has on Windows: the
// cleared raster, then the picture, each repainted at once. An empty copy
// (the platform gave none) goes back as it is, so only the background shows.
void GraphicSurface::Show(const Picture& picture, ShowSteps steps, std::optional<std::int32_t>) {
    if (!picture) return;
    if (steps == ShowSteps::OneStep) return WritePixels(*picture);
    Clear(BackgroundColour);
    const std::string working = ReadPixels();
    WritePixels(working.empty() ? std::string_view(working) : std::string_view(*picture));
}
