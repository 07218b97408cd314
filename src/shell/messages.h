// Window-message vocabulary shared by the portable event handler and both shells.
// On Windows these are the system's own definitions; elsewhere the same numbers
// are defined here so that the handler reads identically on both platforms:
// only those the portable code, the SDL shell and their tests use.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

using WindowHandle = HWND;
using MessageId = UINT;
using WParam = WPARAM;
using LParam = LPARAM;
using LResult = LRESULT;

#else

struct WindowObject;
using WindowHandle = WindowObject*;
using MessageId = std::uint32_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

inline constexpr MessageId WM_DESTROY = 0x0002;
inline constexpr MessageId WM_SIZE = 0x0005;
inline constexpr MessageId WM_ACTIVATE = 0x0006;
inline constexpr MessageId WM_SETTEXT = 0x000C;
inline constexpr MessageId WM_GETTEXT = 0x000D;
inline constexpr MessageId WM_GETTEXTLENGTH = 0x000E;
inline constexpr MessageId WM_CLOSE = 0x0010;
inline constexpr MessageId WM_DRAWITEM = 0x002B;
inline constexpr MessageId WM_NCDESTROY = 0x0082;
inline constexpr MessageId WM_INITDIALOG = 0x0110;
inline constexpr MessageId WM_ENTERIDLE = 0x0121;
inline constexpr MessageId WM_COMMAND = 0x0111;
inline constexpr MessageId WM_SYSCOMMAND = 0x0112;
inline constexpr MessageId WM_TIMER = 0x0113;

inline constexpr WParam SC_CLOSE = 0xF060;
inline constexpr WParam MSGF_DIALOGBOX = 0;
inline constexpr WParam SIZE_RESTORED = 0;
inline constexpr WParam IDOK = 1;
inline constexpr WParam IDCANCEL = 2;

#endif

// The live frame mode's wake-up (WakeWindow in shell.h): a message of the
// application's own range.
inline constexpr MessageId WM_FRAMEREADY = 0x8000 + 1;  // WM_APP + 1

// The window as an instrument: what the user does over the picture reaches
// the handler as these, the same on both platforms, whatever keys and mouse
// messages the platform has. Positions are the surface's own pixels (0..599,
// 0..479), x in the low 16 bits of lParam and y in the high 16, signed.
//   WM_VIEWKEY      wParam: a ViewKey; lParam: 0
//   WM_VIEWPOINTER  wParam: a PointerAction; lParam: the position
//   WM_VIEWWHEEL    wParam: notches, up positive, in the low 16 bits (signed),
//                   and ViewWheelZoom when Ctrl was held; lParam: the position
inline constexpr MessageId WM_VIEWKEY = 0x8000 + 2;
inline constexpr MessageId WM_VIEWPOINTER = 0x8000 + 3;
inline constexpr MessageId WM_VIEWWHEEL = 0x8000 + 4;
// The pointer over the hex view's pane (shell.h's ShowPane): wParam a
// PointerAction, lParam the position in the pane's own pixels.
inline constexpr MessageId WM_PANEPOINTER = 0x8000 + 5;

enum class ViewKey : WParam {
    ZoomIn = 1, ZoomOut, AsDrawn, PageUp, PageDown, Top, End, Left, Right, Up, Down, Inspect, Older, Newer,
    // The live words, turned on the picture shown (words/geometry_words.h:
    // GeometryTurn), the guess made on it, and its words printed.
    WidthLess, WidthMore, WidthLess8, WidthMore8, SkipLess, SkipMore, NextLayout, FlipBits, FlipInvert,
    NextPixel, PreviousPixel, ScaleUp, ScaleDown, GuessNow, PrintWords,
    // The status line under the raster, the hex view beside it, on and off.
    StatusLine, HexView,
};

// The live words' keys, by the character they type: the same on both
// platforms (SDL's text input, Windows' WM_CHAR), whatever the layout.
struct WordKey {
    char character;
    ViewKey key;
};
inline constexpr WordKey WordKeys[] = {
    {',', ViewKey::WidthLess},  {'.', ViewKey::WidthMore},   {'<', ViewKey::WidthLess8}, {'>', ViewKey::WidthMore8},
    {'(', ViewKey::SkipLess},   {')', ViewKey::SkipMore},    {'l', ViewKey::NextLayout}, {'L', ViewKey::NextLayout},
    {'b', ViewKey::FlipBits},   {'B', ViewKey::FlipBits},    {'n', ViewKey::FlipInvert}, {'N', ViewKey::FlipInvert},
    {'p', ViewKey::NextPixel},  {'P', ViewKey::PreviousPixel}, {'s', ViewKey::ScaleUp},  {'S', ViewKey::ScaleDown},
    {'g', ViewKey::GuessNow},   {'G', ViewKey::GuessNow},    {'c', ViewKey::PrintWords}, {'C', ViewKey::PrintWords},
};
enum class PointerAction : WParam { Move = 1, Press, Release, Leave };
inline constexpr WParam ViewWheelZoom = WParam(1) << 16;

inline constexpr LParam PositionParam(int x, int y) {
    return LParam((std::uint32_t(std::uint16_t(std::int16_t(x))) | (std::uint32_t(std::uint16_t(std::int16_t(y))) << 16)));
}
inline constexpr int PositionX(LParam lParam) { return std::int16_t(std::uint16_t(std::uint32_t(lParam) & 0xFFFF)); }
inline constexpr int PositionY(LParam lParam) { return std::int16_t(std::uint16_t(std::uint32_t(lParam) >> 16)); }
inline constexpr int WheelNotches(WParam wParam) { return std::int16_t(std::uint16_t(wParam & 0xFFFF)); }

// Event handler contract: a result of 0 means "not handled" and lets the
// window's default handling run. `context` is what RunModal was given with
// the handler: the owner of the run, which the handler acts on.
using EventHandler = LResult (*)(void* context, WindowHandle window, MessageId message, WParam wParam, LParam lParam);

inline constexpr int GraphicSurfaceId = 1001;
