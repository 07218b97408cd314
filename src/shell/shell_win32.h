// Win32 shell details that tests look at directly.
#pragma once

#include <windows.h>

// Where a window of the given outer size sits when centred in the work
// area: halves with the remainder dropped, 0 where the area is too small.
POINT CentredPosition(const RECT& workArea, int outerWidth, int outerHeight);

// The dialog procedure of the main window: hands messages to the attached
// event handler and does the default handling the handler leaves.
INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Frees the surface control's surface; the control goes back to its class's
// handling, and operations on the surface then act as with no surface.
void ReleaseSurface(HWND control);
