// The test card: one picture that shows at a glance whether the layout and
// the bit order are right. A wrong layout scrambles it into stripes; a wrong
// bit order mirrors every 8-dot strip and breaks the letters and diagonals.
#pragma once

#include <utility>

#include "burst_encoding.h"
#include "colour_picture.h"
#include "dot_picture.h"

// The raster the window shows in the geometry (300 x 120 dots in today's):
// a frame, checkerboards, diagonals, the word "serialdots", the layout and
// the bit order, so the card also says which geometry it was sent in.
// Parts that do not fit a small raster are left out.
DotPicture MakeTestCard(const Geometry& geometry);
DotPicture MakeTestCard(Layout layout);
// The card at another size, for a picture smaller than the raster (a
// 128 x 64 display).
DotPicture MakeTestCard(const Geometry& geometry, int width, int height);

// The card in colour, for the grey and colour formats: the same card in
// black on white, with colour bars (red, green, blue, cyan, magenta,
// yellow, black, mid grey) under its title and a ramp from black to white
// along its foot. Red and blue trade places when the channel order is
// wrong, the colours break up when the byte order is, and the ramp shows
// the levels the format has.
ColourPicture MakeColourTestCard(const Geometry& geometry, int width, int height);

// Frame k of the moving test pattern: the card scrolled k dots to the left,
// wrapping round; frames 0 to width - 1 all differ from each other (unless
// the card repeats itself across).
DotPicture MovingCardFrame(const DotPicture& card, int k);
ColourPicture MovingCardFrame(const ColourPicture& card, int k);

// The card's size in dots: the visible raster, no wider than the bands. In
// a grey or colour format, the raster at SCALE, or without it a 4:3
// picture as wide as the rows (at most the raster), which the program
// draws as large as fits.
std::pair<int, int> TestCardSize(const Geometry& geometry);
