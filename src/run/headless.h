// Running without a window (Linux): a test rig or a small board with no
// display, started with SAVE=DIR. The same receive cycle runs on the same
// 250 ms tick as in the window, every burst is drawn on an off-screen
// raster of the window's size and saved into DIR, and one line per burst
// goes to stdout: local time, byte count, the PNG's path. SIGINT or SIGTERM
// ends it, with the port closed, and exit code 0.
#pragma once

// Runs until SIGINT or SIGTERM; the exit code.
int RunHeadless();
