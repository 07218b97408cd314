// A camera's frames (YUV, Y8, Bayer; pixel_format.h): the samples of each
// pixel, where the geometry puts them (SamplesOfPixel in geometry.h), to
// the colours shown. pixels.h hands its picture here for those formats.
#pragma once

#include <cstdint>
#include <string_view>

#include "display/geometry.h"
#include "display/pixel_image.h"

// The first image.width x image.height pixels of a frame (`bytes`, SKIP
// dropped) whose rows reach `rows`; a pixel whose samples the bytes do not
// all hold stays as it is. A Bayer pixel's missing channels are the mean of
// its nearest samples of each inside the frame: the four beside it, else
// the four at its corners.
void DecodeCameraPixels(std::string_view bytes, const Geometry& geometry, std::int64_t rows, PixelImage& image);
