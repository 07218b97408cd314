// Running without a window (Linux): a test rig or a small board with no
// display, started with SAVE=DIR. The same run on the same 250 ms tick as in
// the window: every burst, or at most one frame a second with FRAME, is drawn
// on a raster of the window's size and saved into DIR, and each saved
// picture is one line on stdout: local time, byte count, the PNG's path.
// SIGINT or SIGTERM ends it, with the port closed, and exit code 0.
#pragma once

#include "run/run.h"

// Runs until SIGINT or SIGTERM; the exit code.
int RunHeadless(Run& run);
