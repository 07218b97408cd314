// The label printer's graphics: ^GF / ~DG image data into dots, and the
// shapes ^GB, ^GC, ^GE, ^GD painted into a label, clipped to it.
//   DecodeGraphic   ^GF A (hexadecimal, with the compression characters
//                   G-Y and g-z (repeat counts, added), ',' (the row's rest
//                   white), '!' (its rest black), ':' (the row above
//                   again)), B (binary), C (compressed: the same compressed
//                   hexadecimal when every byte of it is one of those
//                   characters, else binary as a ^GFB, or :Z64: / :B64:
//                   text), and :Z64: (zlib, then
//                   base64) and :B64: (base64) in any of them, whose CRC
//                   (CRC-16, polynomial 0x1021 from 0, of the base64 text,
//                   four hexadecimal digits) is checked
//   Paint*          shapes and stamps with their ink: black, white, or
//                   reversing what is there (^FR)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "display/dot_mask.h"
#include "printer/shapes.h"

// 4 MiB of image bytes (33.5 million dots, a whole 4 x 6 inch label at
// 600 dpi fits four times): a graphic declaring more is refused.
inline constexpr std::uint64_t ZplGraphicBytes = std::uint64_t(4) << 20;

namespace zpl {

// The graphic's dots, `total` bytes of `perRow` bytes a row (the leftmost
// dot the most significant bit), or nothing and why. Data short of
// `total` leaves the rest white; data beyond it is not drawn.
std::optional<DotMask> DecodeGraphic(char format, std::uint64_t total, std::uint64_t perRow, std::string_view data,
                                     std::string& why);

// A PNG (~DY's .PNG objects) as dots: dark (below half brightness) and
// opaque pixels black. Nothing, and why, when it is no PNG stb_image reads
// or has more than `maxDots` pixels.
std::optional<DotMask> DecodePng(std::string_view bytes, std::int64_t maxDots, std::string& why);

// Whether a byte belongs to the compressed hexadecimal text (hexadecimal
// digits, G-Y, g-z, ',', '!', ':' and line ends): ^GFC and ~DY's C data
// made only of them is that text, not binary (the reader ends it at the
// next prefix, as it ends ^GFA's).
bool CompressedHexCharacter(char c);

// CRC-16 as Z64 and B64 data carry it.
std::uint16_t Crc16(std::string_view text);

// The shapes are the label printers' shared painters (shapes.h).
using printing::Ink;
using printing::PaintBox;
using printing::PaintDiagonal;
using printing::PaintEllipse;
using printing::PaintMask;
using printing::Turned;

}  // namespace zpl
