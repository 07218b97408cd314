// The geometry a frame buffer was most likely sent in, from its bytes alone
// (POS=GUESS, serialdots-render --layout GUESS, and the guess key).
//
// A picture's neighbouring dots or pixels are mostly alike; read in a wrong
// geometry they are not (a wrong width shears the rows apart, a wrong bit
// order or pixel format scatters each byte's dots or colours). So every
// likely geometry is drawn by the program's own rule (ExactPicture) and
// scored by how much neighbours differ, across and down; the least is the
// best guess. The widths tried are the row lengths that make the bytes one
// row apart most alike, and those that cut the burst into whole pages or
// rows of a panel; a picture of an unlikely shape (a handful of dots wide,
// or thousands wide and a few rows tall) is scored down.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "display/geometry.h"

struct GeometryGuess {
    Geometry geometry;  // the layout, width, bit order, format and INVERT guessed; SKIP and SCALE as given
    double confidence;  // 0 to 1: its share among all the geometries tried
    double cost;        // how much neighbours differ, 0 (all alike) to 1, with the shape's penalty
};

// The `count` likeliest geometries of the burst after `given.skip` bytes,
// best first; `given` lends them its SKIP and SCALE. Empty when the burst
// holds too few bytes to guess from (fewer than 16 after SKIP).
std::vector<GeometryGuess> GuessGeometry(std::string_view burst, const Geometry& given, std::size_t count = 3);

// The geometry a POS=GUESS picture is drawn in: the best guess, or, with
// nothing to guess from, the rows of the default raster.
Geometry GuessedGeometry(std::string_view burst, const Geometry& given);
