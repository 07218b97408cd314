// Dot rendering: every set bit of a burst becomes a 2 x 2 pixel blue dot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Draws the burst on the current surface: clear, copy out, plot, write back.
// Only the exact layout "HORZ" runs bytes across in bands; anything else
// runs them down in columns of 30 bytes.
void DrawDots(std::string_view receivedData, std::string_view layout);

// Writes one dot into a PixelBuffer of the 600-pixel-wide surface; writes
// beyond the buffer's end are skipped or cut, nothing else is checked.
void PlotDot(std::string& buffer, std::int32_t x, std::int32_t y);
