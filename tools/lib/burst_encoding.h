// The sender's side of the byte-to-dot rule: the burst that draws a picture
// in a geometry. Where each dot goes is asked of the rule itself (BitOfDot
// in display/geometry.h), so the sender and the program cannot disagree.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "colour_picture.h"
#include "display/geometry.h"
#include "dot_picture.h"
#include "words/geometry_words.h"

// "VERT", "HORZ" or "ROWS" in any letter case; anything else is not a layout.
std::optional<Layout> ParseLayout(std::string_view word);

// The word the program takes for the layout: "VERT", "HORZ" or "ROWS".
const char* LayoutWord(Layout layout);

// The geometry the program uses for a layout when no other word is given.
Geometry LayoutGeometry(Layout layout);

// The shortest burst (SKIP included) that holds every dot of a width x
// height picture at the top left: up to the byte of its bottom-right dot.
std::size_t BurstLength(int width, int height, const Geometry& geometry);
std::size_t BurstLength(int width, int height, Layout layout);

// The burst that draws the picture with its top-left dot at the raster's
// top-left, cut to the geometry's width. Every other dot the burst's bytes
// cover is background (clear bits, or set bits when inverted); the SKIP
// header is zeros, and so are HEAD and TAIL bytes, with which the burst
// holds whole rows or bands.
std::string EncodeBurst(const DotPicture& picture, const Geometry& geometry);
std::string EncodeBurst(const DotPicture& picture, Layout layout);

// The same for a grey or colour format (PIXEL=...): each pixel the value
// that shows its colour nearest (a grey level: its darkness), complemented
// with INVERT; the other pixels of its rows show level 0 (black in colour).
// A camera's format (YUYV ... BAYER_GBRG8) gets whole rows, a planar one
// its whole frame, colour samples the mean of the pixels that share them.
std::string EncodePixels(const ColourPicture& picture, const Geometry& geometry);
