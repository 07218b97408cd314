// The window shell: the main window, its message loop, the caption, the poll
// timer and the user's other channels. One implementation per platform
// (shell_win32.cpp / shell_sdl.cpp). The window shows the graphic surface
// (display/surface.h) and paints from it; nothing that draws calls back up
// into the shell.
#pragma once

#include <cstdint>
#include <string>

#include "display/pixel_buffer.h"
#include "display/surface.h"
#include "shell/messages.h"

inline constexpr const char* MainDialogTitle = "Graphic serial data test";

// The WM_COMMAND id that Ctrl+S in the window sends: save the picture shown.
inline constexpr WParam SaveCommandId = 0x5A5E;

// Pictures reach the screen at most once per display refresh, and never more
// often than this.
inline constexpr int MostPresentsPerSecond = 120;

// Creates the main window, hidden, with its caption set; 0 on failure, with
// the reason in WindowFailure().
WindowHandle CreateMainDialog();

// Why the main window could not be made; empty when it was, or never tried.
std::string WindowFailure();

// Adds the graphic surface control (id 1001 at (9, 9), 602 x 482 with border)
// with its surface, which the window keeps until it is destroyed and which
// becomes the current surface (display/surface.h) if there is none; the
// caller hands it to what draws. Null when it could not be made.
GraphicSurface* AddGraphicSurface(WindowHandle parent);

// The window's panes beside the surface, pictures the run makes (the status
// line under the raster, the hex view right of it), in the client area's
// pixels. Until a pane is shown the window is exactly as it always was;
// the window grows to hold the panes shown and is its first size again
// once none is.
enum class WindowPane { StatusLine, HexView };
struct PanePlace {
    int x, y, width, height;
};
inline constexpr PanePlace StatusPanePlace{10, 497, SurfaceWidth, 74};
inline constexpr PanePlace HexPanePlace{620, 10, 512, SurfaceHeight};
inline constexpr int MainClientWidth = 620, MainClientHeight = 500;

// The client area's size with the panes shown.
constexpr int ClientWidthWith(bool hex) { return hex ? HexPanePlace.x + HexPanePlace.width + 10 : MainClientWidth; }
constexpr int ClientHeightWith(bool status) {
    return status ? StatusPanePlace.y + StatusPanePlace.height + 9 : MainClientHeight;
}

// Shows a pane with the picture (a PixelBuffer of the pane's size; a
// smaller one is drawn from its top-left on the dialog's grey), or hides it
// with none, resizing the window as the panes shown need.
void ShowPane(WindowHandle window, WindowPane pane, const Picture& picture);

// Hands the handler WM_INITDIALOG and WM_SIZE, attaches it (with `context`,
// which every call hands back to it), shows the window and runs the message
// loop until the window no longer exists.
void RunModal(WindowHandle window, EventHandler handler, void* context, std::int32_t* result);

// Stores the result, sends WM_CLOSE and destroys the window.
void EndMainDialog(WindowHandle window, std::int32_t result);

std::string ReadCaption(WindowHandle window);
void WriteCaption(WindowHandle window, const std::string& text);

// The text onto the system's clipboard, where there is one (the live
// words' command line); nothing where there is none.
void CopyToClipboard(WindowHandle window, const std::string& text);

// A periodic tick delivered as WM_TIMER (wParam = id, lParam = 0) on the GUI
// thread; ticks never pile up while the handler is busy.
void StartWindowTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs);
void StopWindowTimer(WindowHandle window, std::uintptr_t id);

// Puts the surface's newest picture on the screen now, where the shell would
// otherwise present it only after the handler returns: the run calls it
// before slow work, such as saving, that must not delay the picture.
void PresentNow(WindowHandle window);

// May be called from any thread: the loop wakes and hands the handler one
// WM_FRAMEREADY (wParam and lParam 0), at the screen's pace: wakes that come
// sooner than the next present are held and folded into one. The live frame
// mode's reader calls it when a frame is complete. On Windows, where the loop
// turns every millisecond, the handler is also sent WM_ENTERIDLE (wParam
// MSGF_DIALOGBOX) each time the loop finds its queue empty.
void WakeWindow(WindowHandle window);

// A line for the user beyond the caption: on POSIX on stderr, as
// "serialdots: LINE"; a Windows program has no console, and says nothing.
void TellUser(const std::string& line);

// Tells the user that a picture could not be saved (reason: a sentence).
// Where the program has a terminal it says so there and returns ""; where
// it has none, it returns what the caption adds: "  (not saved: reason)".
std::string NoteNotSaved(const std::string& reason);
