// A compressed frame (JPEG, PNG, BMP; frame_finder.h) to a picture of its
// colours: JPEG through Debian's libjpeg-turbo (baseline and progressive,
// the accurate integer IDCT, each colour sample on the pixels it belongs
// to), PNG and BMP
// through Debian's stb_image. Bounded: a picture larger than
// MaxPictureSide either way or MaxPicturePixels in all is refused before
// its pixels are decoded. Reads untrusted bytes: a frame that does not
// decode whole gives nothing and why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/frame_finder.h"
#include "display/pixel_image.h"

inline constexpr std::int64_t MaxPictureSide = 8192;
inline constexpr std::int64_t MaxPicturePixels = 4096 * 4096;

// The frame's picture, 0x00RRGGBB a pixel (an alpha channel dropped: PNG
// and BMP pixels shown as they are stored, not blended); nothing, with
// `why` set, for a frame that does not decode or is too large.
std::optional<PixelImage> DecodeCompressed(CompressedKind kind, std::string_view frame, std::string& why);
