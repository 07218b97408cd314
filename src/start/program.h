// The program with its window: made, shown and run until the user closes it.
#pragma once

#include "run/run.h"

// The exit code when the main window could not be made (WindowFailure()
// says why); the caller tells the user.
inline constexpr int ExitNoWindow = 1;

// Creates the window and its surface, clears it, and runs it with the run's
// handler until it is closed; 0, or ExitNoWindow.
int ProgramMain(Run& run);
