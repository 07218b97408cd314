// A PixelBuffer as a PNG file's bytes: what serialdots-render writes and
// what the program saves for each burst, so that the two are the same file
// for the same picture.
#pragma once

#include <string>
#include <string_view>

// The picture of a complete PixelBuffer (B, G, R, reserved per pixel) as an
// 8-bit RGB PNG; empty when the buffer is not complete (PixelBufferIsComplete).
std::string PixelBufferToPng(std::string_view buffer);
