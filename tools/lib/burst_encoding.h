// The inverse of the program's dot layout: where each dot of a picture goes
// in the burst, and the burst that draws a picture.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "dot_picture.h"

enum class Layout { Vertical, Horizontal };

// "VERT" or "HORZ" in any letter case; anything else is not a layout.
std::optional<Layout> ParseLayout(std::string_view word);

// The word the program takes for the layout: "VERT" or "HORZ".
const char* LayoutWord(Layout layout);

struct DotPlace {
    std::size_t byteIndex;
    int bit;  // 0 = least significant = top dot of the byte's strip
};

// Vertical: dot column x is bytes 30x..30x+29, 8 dot rows per byte.
// Horizontal: dot row band y/8 is bytes 300(y/8)..+299, one per dot column.
DotPlace PlaceOfDot(int x, int y, Layout layout);

// The shortest burst that holds every dot of a width x height picture:
// up to and including the byte of its bottom-right dot strip.
std::size_t BurstLength(int width, int height, Layout layout);

// The burst that draws the picture with its top-left dot at the raster's
// top-left; clear dots and bytes between are 0.
std::string EncodeBurst(const DotPicture& picture, Layout layout);
