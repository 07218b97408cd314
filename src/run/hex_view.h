// The hex view beside the picture (the key H): the bytes of the burst or
// frame shown, 16 a row with their offsets, the byte under the pointer
// marked in it, and a byte chosen in it (a click, or the arrow keys while
// one is chosen) marked there and lit in the picture: the pixels its bits
// draw. Shown as a pane of the window (ShowPane, shell.h), drawn by
// pane_text.h; until H is pressed the window is exactly as it always was.
// What the pane is made of is here; what the run does with it (declared in
// run.h, as the run's own, and made in hex_view.cpp):
//   HexViewText     the lines and marks, as they stand
//   ToggleHexView   H: on or off
//   UpdateHexView   drawn again when its text changed
//   HexPointer      the pointer over the hex view: a click chooses a byte
//   HexArrow        an arrow key while a byte is chosen; false otherwise
//   LitPixels       the picture pixels the chosen byte draws
//   LightChosen     the raster's picture with them lit
#pragma once

#include <cstdint>

inline constexpr int HexBytesPerRow = 16;
inline constexpr int HexOffsetColumns = 8;  // "00012A  " before a row's bytes
inline constexpr std::uint32_t LitDotColour = 0x000080FF;    // 0x00BBGGRR: a chosen byte's dot, orange
inline constexpr std::uint32_t LitPaperColour = 0x00B0D8FF;  // its bits that draw no dot
