// The inverse of drawing, for the inspector: which byte of a burst drew the
// dot at a pixel of its picture, and which of its bits; in a grey or colour
// format, which byte or bytes hold the pixel's value.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "display/geometry.h"

struct ByteAndBit {
    std::uint64_t offset;  // from the burst's first byte, SKIP's bytes included
    int bit;               // its weight: 0 is the least significant, whatever the bit order
    int bytes = 1;         // a grey or colour pixel: the bytes its value spans from `offset`
    int bits = 1;          // and, within one byte, its bits from `bit` up (8: the whole byte)
};

// The byte and bit whose dot covers pixel (x, y) of the burst's picture on
// the raster, as DrawPicture draws it; where dots overlap (the original
// drawing's columns past 299) the one that is drawn wins. Nothing for a
// pixel no byte's dot covers: a gap between dot rows, beyond the bands or
// past the burst's end. A grey or colour picture's pixel names the bytes of
// its value, at the scale it is drawn at; nothing where the burst does not
// hold them all.
std::optional<ByteAndBit> ByteAtPixel(std::string_view burst, const Geometry& geometry, std::int64_t x,
                                      std::int64_t y);
