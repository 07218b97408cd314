// The window shell: the main window, its message loop, the caption and the
// poll timer. One implementation per platform (shell_win32.cpp / shell_sdl.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "shell/messages.h"

inline constexpr const char* MainDialogTitle = "Graphic serial data test";

// The WM_COMMAND id that Ctrl+S in the window sends: save the picture shown.
inline constexpr WParam SaveCommandId = 0x5A5E;

// Creates the main window, hidden, with its caption set; 0 on failure.
WindowHandle CreateMainDialog();

// Adds the graphic surface control (id 1001 at (9, 9), 602 x 482 with border)
// and makes its pixel store the current surface.
void AddGraphicSurface(WindowHandle parent);

// Hands the handler WM_INITDIALOG and WM_SIZE, attaches it, shows the window
// and runs the message loop until the window no longer exists.
void RunModal(WindowHandle window, EventHandler handler, std::int32_t* result);

// Stores the result, sends WM_CLOSE and destroys the window.
void EndMainDialog(WindowHandle window, std::int32_t result);

std::string ReadCaption(WindowHandle window);
void WriteCaption(WindowHandle window, const std::string& text);

// A periodic tick delivered as WM_TIMER (wParam = id, lParam = 0) on the GUI
// thread; ticks never pile up while the handler is busy.
void StartWindowTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs);
void StopWindowTimer(WindowHandle window, std::uintptr_t id);

// Tells the user that a picture could not be saved (reason: a sentence).
// Where the program has a terminal it says so there and returns ""; where
// it has none, it returns what the caption adds: "  (not saved: reason)".
std::string NoteNotSaved(const std::string& reason);

// May be called from any thread: the loop wakes and hands the handler one
// WM_FRAMEREADY (wParam and lParam 0). The live frame mode's reader calls it
// when a frame is complete. On Windows, where the loop turns every
// millisecond, the handler is also sent WM_ENTERIDLE (wParam MSGF_DIALOGBOX)
// each time the loop finds its queue empty; the SDL loop waits instead.
void WakeWindow(WindowHandle window);

// Create the window, add the surface, clear it, run it; always 0.
int ProgramMain();
