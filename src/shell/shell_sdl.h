// What start-up on POSIX needs from the SDL shell beyond the shell seam: the
// display must be opened before the window is made, and closed at the end.
#pragma once

#include <string>

// Starts SDL's video on a real display. Without one (no X server or Wayland
// compositor to talk to, or only an invisible driver) it fails with a reason.
bool OpenDisplay(std::string& reason);

// Ends the use of the display; the windows go with the process (see
// shell_sdl.cpp). Does nothing when the display was never opened.
void CloseDisplay();
