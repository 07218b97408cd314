// The test card: one picture that shows at a glance whether the layout and
// the bit order are right. A wrong layout scrambles it into stripes; a wrong
// bit order mirrors every 8-dot strip and breaks the letters and diagonals.
#pragma once

#include <utility>

#include "burst_encoding.h"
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

// Frame k of the moving test pattern: the card scrolled k dots to the left,
// wrapping round; frames 0 to width - 1 all differ from each other (unless
// the card repeats itself across).
DotPicture MovingCardFrame(const DotPicture& card, int k);

// The card's size in dots: the visible raster, no wider than the bands.
std::pair<int, int> TestCardSize(const Geometry& geometry);
