// The status line under the raster (the key T): what the caption says and
// more, readable whatever the title bar shows: the port and its full speed,
// the words in force, the burst's size and rate, the dot under the pointer
// with its byte, bit and colour. Shown as a pane of the window
// (ShowPane, shell.h), drawn by pane_text.h; until T is pressed the window
// is exactly as it always was. What the run does with it is declared in
// run.h, as the run's own, and made in status_line.cpp:
//   StatusLineText     the lines, as they stand
//   ToggleStatusLine   T: on or off
//   UpdateStatusLine   drawn again when its text changed (cheap otherwise)
//   StatusArrival      a burst or frame came, for the rate
#pragma once

#include <cstdint>

inline constexpr std::int64_t StatusRateWindowMs = 10000;
