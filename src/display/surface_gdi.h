// The GDI surface's window side, for the Win32 shell: the shell creates the
// "STATIC" control and its record; the surface it attaches takes the
// control over from there, and the shell keeps it with the record.
#pragma once

#include <windows.h>

#include <memory>

#include "display/surface.h"

// Subclasses the control, makes its pixel store from its client size, fills
// the store with the button-face colour. Null, with the control an ordinary
// static again, when the platform gives no store. Destroyed, it frees the
// store and gives a control still there back to its class's handling.
std::unique_ptr<GraphicSurface> AttachSurface(HWND control);

// The surface attached to the control, as the shell that keeps it finds it
// (its window records): the surface's window procedure has only the control
// to go by. Provided by the shell linked in; null for none.
GraphicSurface* ControlSurface(HWND control);

// Copies the store 1:1 onto the control's device context (owner-draw paint).
// False when the control has no surface.
bool PaintSurface(HWND control, HDC target);

// The last character or special key typed on the control, 0 if none.
WPARAM SurfaceLastKey(HWND control);
