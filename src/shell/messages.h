// Window-message vocabulary shared by the portable event handler and both shells.
// On Windows these are the system's own definitions; elsewhere the same numbers
// are defined here so that the handler reads identically on both platforms.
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
inline constexpr MessageId WM_QUIT = 0x0012;
inline constexpr MessageId WM_DRAWITEM = 0x002B;
inline constexpr MessageId WM_SETFONT = 0x0030;
inline constexpr MessageId WM_NCDESTROY = 0x0082;
inline constexpr MessageId WM_KEYDOWN = 0x0100;
inline constexpr MessageId WM_CHAR = 0x0102;
inline constexpr MessageId WM_INITDIALOG = 0x0110;
inline constexpr MessageId WM_ENTERIDLE = 0x0121;
inline constexpr MessageId WM_COMMAND = 0x0111;
inline constexpr MessageId WM_SYSCOMMAND = 0x0112;
inline constexpr MessageId WM_TIMER = 0x0113;
inline constexpr MessageId WM_LBUTTONDOWN = 0x0201;

inline constexpr WParam SC_CLOSE = 0xF060;
inline constexpr WParam MSGF_DIALOGBOX = 0;
inline constexpr WParam SIZE_RESTORED = 0;
inline constexpr WParam IDOK = 1;
inline constexpr WParam IDCANCEL = 2;
inline constexpr unsigned ODA_DRAWENTIRE = 0x0001;
inline constexpr unsigned ODT_STATIC = 5;

// Carried by WM_DRAWITEM's lParam, as on Windows; the fields the shell uses.
struct DRAWITEMSTRUCT {
    unsigned CtlType;
    unsigned CtlID;
    unsigned itemID;
    unsigned itemAction;
    unsigned itemState;
    WindowHandle hwndItem;
    void* hDC;
    struct { long left, top, right, bottom; } rcItem;
    std::uintptr_t itemData;
};

#endif

// The live frame mode's wake-up (WakeWindow in shell.h): a message of the
// application's own range.
inline constexpr MessageId WM_FRAMEREADY = 0x8000 + 1;  // WM_APP + 1

// Event handler contract: a result of 0 means "not handled" and lets the
// window's default handling run. `context` is what RunModal was given with
// the handler: the owner of the run, which the handler acts on.
using EventHandler = LResult (*)(void* context, WindowHandle window, MessageId message, WParam wParam, LParam lParam);

inline constexpr int GraphicSurfaceId = 1001;
