// The GDI surface's window side, for the Win32 shell: the shell creates the
// "STATIC" control and its record; the surface takes it over from there.
#pragma once

#include <windows.h>

// Subclasses the control, makes its pixel store from its client size, fills
// the store with the button-face colour; the first surface becomes current.
void AttachSurface(HWND control);

// Copies the store 1:1 onto the control's device context (owner-draw paint).
// False when the control has no surface.
bool PaintSurface(HWND control, HDC target);

// Frees the control's store; operations on it then act as with no surface.
void ReleaseSurface(HWND control);

// The last character or special key typed on the control, 0 if none.
WPARAM SurfaceLastKey(HWND control);
