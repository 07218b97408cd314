// A PixelBuffer as a PNG file's bytes: what serialdots-render writes and
// what the program saves for each burst, so that the two are the same file
// for the same picture.
#pragma once

#include <string>
#include <string_view>

#include <cstdint>

// The most bytes of filtered rows ((3 x width + 1) x height) a PNG is made
// of: the encoder counts its sizes in int and doubles its output buffer as
// it grows, so pictures stay well below 2^31 bytes.
inline constexpr std::int64_t MaxPngRowBytes = std::int64_t(1) << 28;

// Whether a picture of width x height pixels can be encoded.
bool PngSizeFits(std::int64_t width, std::int64_t height);

// The picture of a complete PixelBuffer (B, G, R, reserved per pixel) as an
// 8-bit RGB PNG; empty when the buffer is not complete (PixelBufferIsComplete)
// or its size does not fit (PngSizeFits).
std::string PixelBufferToPng(std::string_view buffer);
