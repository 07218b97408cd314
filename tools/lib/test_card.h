// The test card: one picture that shows at a glance whether the layout and
// the bit order are right. A wrong layout scrambles it into stripes; a wrong
// bit order mirrors every 8-dot strip and breaks the letters and diagonals.
#pragma once

#include "burst_encoding.h"
#include "dot_picture.h"

// 300 x 120 dots: a frame, checkerboards, diagonals, the word "serialdots"
// and the layout's name, so the card also says which layout it was sent in.
DotPicture MakeTestCard(Layout layout);
