// Lines of text as a picture, for the window's panes (the status line and
// the hex view beside the raster): drawn with the printer's own bitmap font
// (printer/font.h, font B), so both platforms show the same pixels and a
// test can draw the same text to compare.
//   TextPanePicture   the lines, with marked spans, as a PixelBuffer
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int PaneCharWidth = 9;    // font B's cell
inline constexpr int PaneLineHeight = 17;
inline constexpr int PaneMarginX = 4;      // from the pane's left edge to the first cell
inline constexpr int PaneMarginY = 3;      // from its top to the first line

inline constexpr std::uint32_t PaneColour = 0x00F0F0F0;       // 0x00BBGGRR: the dialog's grey
inline constexpr std::uint32_t PaneTextColour = 0x00000000;
inline constexpr std::uint32_t PaneMarkColour = 0x00CC6600;   // a marked span's ground, its text the pane's colour

struct PaneText {
    std::vector<std::string> lines;
    // Spans drawn marked: the byte under the pointer, the byte chosen.
    struct Mark {
        int line;
        int first;  // the first character
        int count;
    };
    std::vector<Mark> marks;
};

// How many characters a line of a pane `width` pixels wide shows.
constexpr int PaneColumns(int width) { return (width - 2 * PaneMarginX) / PaneCharWidth; }

// The text drawn on a pane of width x height: each line from the top, a
// character per cell; what does not fit is not drawn. Bytes outside
// printable ASCII are drawn as '?'.
std::string TextPanePicture(const PaneText& text, std::int32_t width, std::int32_t height);
