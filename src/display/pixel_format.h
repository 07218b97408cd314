// How one pixel of a frame buffer is stored: the PIXEL word's formats.
//
// MONO is one bit a dot, drawn by the dot mask (placement.h); every other
// format is a pixel of 2 to 24 bits in a raster of rows (POS=ROWS), drawn in
// its colour (pixels.h). The table below is the one rule for the program's
// decoder and serialdots-send's encoder, so they cannot disagree:
//
//   bits       bits a pixel takes in the stream; rows are padded to whole bytes
//   lowFirst   pixels of fewer than 8 bits: the first pixel of a byte is in
//              its low bits (GRAY4LE), else its high bits (GRAY4); pixels of
//              2 or 3 bytes: the value is little-endian (RGB565LE, as an MCU
//              holds it), else big-endian (as the controllers take it)
//   grey       one level, from background (0) to the dot colour (all ones),
//              in `red`; otherwise three channels
//   red, green, blue  where each channel lies in the pixel's value
//
// A channel of n bits is widened to 8 by repeating its top bits (5-bit 0x1F
// gives 0xFF, 0x10 gives 0x84), so full scale is white and zero black.
//
// A camera's formats are laid out by the frame, not the pixel (`frame`):
//   Yuv422     two pixels share one colour sample: 4 bytes, `order` the
//              place of the first pixel's Y, of U, of the second's Y, of V
//              (YUYV, UYVY, YVYU); an even WIDTH
//   Yuv420     a Y plane of WIDTH x HEIGHT, then the colour of each 2 x 2
//              block: U and V interleaved in one plane (NV12: order[1] 0,
//              U first; NV21: V first) or a U plane then a V plane (I420,
//              order[0] 1); HEIGHT is needed to find the colour planes
//   Luma       Y alone (Y8), shown black to white
//   Compressed a whole picture file a frame (JPEG, PNG, BMP), found in the
//              stream by its own markers and saying its own size
//              (codec/frame_finder.h, codec/decode.h)
//   Bayer      one sample a pixel through a colour filter: `order` the
//              channel (0 red, 1 green, 2 blue) at (0,0), (1,0), (0,1),
//              (1,1) of every 2 x 2 block; the other two channels come from
//              the nearest samples of theirs (bilinear)
// Y, U and V are BT.601, limited range (Y 16 to 235, U and V 16 to 240)
// unless RANGE=FULL (0 to 255); a camera's pixel is never INVERTed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

enum class PixelFormat {
    Mono, Gray2, Gray2Le, Gray4, Gray4Le, Gray8, Rgb332,
    Rgb565, Rgb565Le, Bgr565, Bgr565Le, Rgb666, Rgb888, Bgr888,
    Yuyv, Uyvy, Yvyu, Nv12, Nv21, I420, Y8, BayerRggb8, BayerBggr8, BayerGrbg8, BayerGbrg8,
    Jpeg, Png, Bmp,
};

enum class FrameKind { Pixels, Yuv422, Yuv420, Luma, Bayer, Compressed };

struct ChannelBits {
    std::uint8_t shift;  // of the channel's lowest bit in the pixel's value
    std::uint8_t bits;
};

struct PixelFormatRule {
    PixelFormat format;
    std::string_view name;
    int bits;
    bool lowFirst;
    bool grey;
    ChannelBits red, green, blue;
    FrameKind frame = FrameKind::Pixels;
    std::uint8_t order[4] = {};
};

// A format whose frame is a camera's raw one (YUV, Y8 or Bayer), not pixel values.
inline bool CameraFormat(const PixelFormatRule& rule) {
    return rule.frame != FrameKind::Pixels && rule.frame != FrameKind::Compressed;
}
// A picture file a frame: JPEG, PNG, BMP.
inline bool CompressedFormat(const PixelFormatRule& rule) { return rule.frame == FrameKind::Compressed; }
// One whose samples are Y, U and V, to which RANGE applies.
inline bool YuvFormat(const PixelFormatRule& rule) {
    return rule.frame == FrameKind::Yuv422 || rule.frame == FrameKind::Yuv420 || rule.frame == FrameKind::Luma;
}

std::span<const PixelFormatRule> PixelFormats();
const PixelFormatRule& RuleOf(PixelFormat format);

// "RGB565" (upper case) as a format; nothing otherwise.
std::optional<PixelFormat> PixelFormatFromName(std::string_view name);

// Bytes one pixel's value spans: 1 for pixels of up to 8 bits.
inline int BytesPerPixelValue(const PixelFormatRule& rule) { return rule.bits <= 8 ? 1 : rule.bits / 8; }

// A pixel's value of 8 bits or more into its bytes, in the format's byte order.
void StorePixelValue(const PixelFormatRule& rule, std::uint32_t value, std::uint8_t* bytes);

// Where the pixel `index` places along a row lies in its byte, for pixels of
// fewer than 8 bits: the shift of its lowest bit.
int ShiftInByte(const PixelFormatRule& rule, std::int64_t index);

// All the value's bits set: the level or colour INVERT=1 complements with.
inline std::uint32_t FullValue(const PixelFormatRule& rule) { return rule.bits >= 32 ? ~0u : (1u << rule.bits) - 1; }

// n bits widened to 8 by repeating the top bits.
std::uint8_t Widen(std::uint32_t value, int bits);

// The colour the panel shows for a value: 0x00RRGGBB, a pixel value as the
// PixelBuffer holds it. Grey levels blend from the background (level 0) to
// the dot colour (full level), each channel rounded to the nearest value.
std::uint32_t ShownPixel(const PixelFormatRule& rule, std::uint32_t value);

// The sender's side: the value that shows a colour (r, g, b, 0 to 255 each)
// nearest; for a grey format, the level of its darkness, so dark pixels come
// out in the dot colour as in MONO.
std::uint32_t ValueOfColour(const PixelFormatRule& rule, std::uint8_t r, std::uint8_t g, std::uint8_t b);

// BT.601 Y, U, V (limited range, or full with `fullRange`) as the colour
// shown, 0x00RRGGBB; and the sender's side, the samples of a colour.
std::uint32_t ShownYuv(std::uint8_t y, std::uint8_t u, std::uint8_t v, bool fullRange);
// Two pixels that share their U and V (a 4:2:2 pair, a 4:2:0 block's row):
// the same colours as ShownYuv of each, the colour's terms worked out once.
void ShownYuvPair(std::uint8_t y0, std::uint8_t y1, std::uint8_t u, std::uint8_t v, bool fullRange,
                  std::uint32_t* out);
struct YuvSamples {
    std::uint8_t y, u, v;
};
YuvSamples YuvOfColour(std::uint8_t r, std::uint8_t g, std::uint8_t b, bool fullRange);
