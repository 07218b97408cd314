// The geometry of a bit image: how the bytes of a burst become dots.
//
// A burst is a run of bytes; every byte is a strip of 8 dots. The geometry
// says where each strip lies, which bit is its first dot, whether a set or a
// clear bit is a dot, how large a dot is drawn, and how many bytes of header
// go before the picture. It is one value: the option words (or the tools'
// flags) are read into it once, and everything that draws or encodes a
// burst is handed it as an argument. The words that give it are read in
// words/geometry_words.h.
//
//   layout   Vertical   (POS=VERT, the default) bytes are 8 dots stacked, the
//                       first on top. `height / 8` bytes make one column of
//                       `height` dots, `width` columns make a band, and the
//                       next band of columns starts below the first.
//            Horizontal (POS=HORZ) bytes are 8 dots stacked, one byte per
//                       column, `width` bytes across make a band 8 dots tall
//                       (a page of an OLED controller), bands top to bottom.
//            Rows       (POS=ROWS) a raster: each byte is 8 dots side by side,
//                       rows of `width` dots top to bottom, every row padded
//                       to whole bytes (the padding bits are never dots).
//            EscPos     (POS=ESCPOS) a receipt printer's command stream,
//                       drawn as the page it prints (printer/escpos.h):
//                       WIDTH is the paper's dots (default 576), SCALE
//                       defaults to 1; BITS, INVERT and HEIGHT are refused,
//                       since the printer's commands fix them.
//            Zpl        (POS=ZPL) a label printer's command stream (ZPL II),
//                       each label drawn as it prints (printer/zpl.h): WIDTH
//                       is the label's width unless ^PW gives it (default 4
//                       inches at the DPI), SCALE defaults to 1; BITS,
//                       INVERT and HEIGHT are refused.
//            Dymo       (POS=DYMO) a DYMO LabelWriter's raster lines, each
//                       label drawn as it prints (printer/dymo.h): WIDTH is
//                       the print head's dots (default 672), DPI 300 unless
//                       given; as Zpl otherwise.
//            Cpcl       (POS=CPCL) a mobile printer's CPCL stream, each label
//                       drawn as it prints (printer/cpcl.h): as Zpl, WIDTH
//                       the label's width unless PAGE-WIDTH gives it.
//            Auto       (POS=AUTO) a printer's stream of jobs, each drawn in
//                       the language its first bytes speak (printer/
//                       language.h), by that language's layout: WIDTH,
//                       BITS, INVERT and HEIGHT are refused, each job's
//                       language fixes them; DPI is its label jobs'.
//   dpi      DPI=n      Zpl: the label printer's resolution, 203 (default),
//                       300 or 600 dots per inch.
//   width    WIDTH=n    dots across before the next band (default: as many as
//                       fill the raster at the scale).
//   height   HEIGHT=n   Vertical: dots per column, a multiple of 8
//                       (default 240: 30 bytes a column); Rows with a PIXEL
//                       format: a frame's rows, for QUEUE's default only.
//   bits     BITS=LSB|MSB  the bit that is the first dot (top of a vertical
//                       byte, left of a raster byte). LSB for Vertical and
//                       Horizontal, MSB for Rows unless given.
//   invert   INVERT=1   a clear bit is a dot, a set bit background.
//   scale    SCALE=n    each dot is n x n pixels, dots touching, 1 to 16;
//                       0 (the default) is today's dot: 2 x 2 pixels with a
//                       2-pixel gap under every dot row.
//   skip     SKIP=n     bytes dropped from the start of each burst.
//   pixel    PIXEL=...  how a pixel is stored (pixel_format.h): MONO, one
//                       bit a dot as above (the default), or a grey or
//                       colour format of 2 to 24 bits a pixel, for Rows
//                       only: `width` pixels a row, each row padded to whole
//                       bytes. BITS is MONO's; the formats name their order.
//                       Without SCALE a grey or colour picture is drawn as
//                       large as fits the raster.
//                       A camera's formats (YUYV ... BAYER_GBRG8) place
//                       their samples by the frame (SamplesOfPixel); JPEG,
//                       PNG and BMP are picture files that say their own
//                       size (codec/).
//   fullRange RANGE=FULL a camera's Y, U, V in 0 to 255, not BT.601's
//                       limited range.
//   guess    POS=GUESS  each burst's layout, width, bit order, format and
//                       INVERT are guessed from its bytes (picture/guess.h)
//                       and it is drawn in the best guess; `layout` and the
//                       rest are then only the guess's defaults.
//   head     HEAD=n     bytes before each row (Rows) or band (Horizontal,
//   tail     TAIL=n     Vertical), and after it: the address, command or
//                       trailer bytes a panel is fed around each line. They
//                       are counted after SKIP and never drawn.
//
// With POS=VERT or POS=HORZ and none of WIDTH, HEIGHT, BITS, INVERT, SCALE,
// SKIP given, `exact` is true and the window draws exactly as it always has
// (DrawDots in dots.h: 300-byte bands, 30-byte columns, columns past dot
// column 299 continuing at their linear place). Otherwise the general
// drawing (placement.h) draws: bands wrap at `width`, and dots outside
// the raster are not drawn.
//
// The byte-to-dot rule lives here and nowhere else: StripOfBytes (how a
// byte's dots lie), DotOfBit (byte index and bit -> dot) and its inverses
// BitOfDot (dot -> byte index and bit) and PixelOfDot (pixel -> the bytes
// and bits that hold it, in any format), all counted after SKIP, HEAD and
// TAIL bytes included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "display/pixel_format.h"

enum class Layout { Vertical, Horizontal, Rows, EscPos, Zpl, Star, Epl, Tspl, Dymo, Cpcl, Auto };
enum class BitOrder { LsbFirst, MsbFirst };

// The layouts a printer's commands draw: a receipt roll, or labels (or
// either, job by job, with Auto).
inline bool IsLabelLayout(Layout layout) {
    return layout == Layout::Zpl || layout == Layout::Epl || layout == Layout::Tspl || layout == Layout::Dymo ||
           layout == Layout::Cpcl;
}
// The receipt roll's layouts: one roll, in either command language.
inline bool IsRollLayout(Layout layout) { return layout == Layout::EscPos || layout == Layout::Star; }
inline bool IsPrinterLayout(Layout layout) {
    return IsRollLayout(layout) || IsLabelLayout(layout) || layout == Layout::Auto;
}

// The widest label POS=ZPL draws, by WIDTH or by the label's own ^PW.
inline constexpr std::int32_t LabelMaxWidth = 8192;

struct Geometry {
    Layout layout = Layout::Vertical;
    bool exact = true;           // today's drawing; false: the general drawing
    std::int32_t width = 300;    // dots across (Horizontal: bytes per band)
    std::int32_t height = 240;   // Vertical: dots per column, a multiple of 8; Rows: a frame's rows
    BitOrder bits = BitOrder::LsbFirst;
    bool invert = false;
    std::int32_t scale = 0;      // 0: today's 2 x 2 dot on a 2 x 4 pitch
    std::int64_t skip = 0;
    PixelFormat pixel = PixelFormat::Mono;
    std::int32_t head = 0;       // bytes before each row or band
    std::int32_t tail = 0;       // bytes after each row or band
    bool guess = false;          // POS=GUESS: every burst's geometry guessed from its bytes
    std::int32_t dpi = 203;      // Zpl only
    bool fullRange = false;      // a camera's Y, U, V: RANGE=FULL (0 to 255), else BT.601 limited

    bool operator==(const Geometry&) const = default;
};

// A receipt printer's page (POS=ESCPOS) `width` dots wide, each dot a cell
// of `scale`: the general drawing, most significant bit first (the
// printer's commands fix which bit is which dot).
Geometry ReceiptPageGeometry(std::int32_t width, std::int32_t scale = 1);

// A label printer's labels (POS=ZPL) at `dpi`, `width` dots wide unless ^PW
// says otherwise (0: 4 inches), each dot a cell of `scale`.
// `layout`: the label language (IsLabelLayout), ZPL unless given.
Geometry LabelGeometry(std::int32_t dpi, std::int32_t width = 0, std::int32_t scale = 1, Layout layout = Layout::Zpl);

// A DYMO LabelWriter's print head (the 400 and 450), and the resolution a
// label layout takes when DPI does not say (the LabelWriters' 300, else 203).
inline constexpr std::int32_t DymoHeadWidth = 672;
std::int32_t LabelDefaultDpi(Layout layout);

// A POS=AUTO job's geometry, once its language's printer layout is known:
// a label layout's (IsLabelLayout) at the DPI, 4 inches wide unless the job
// says; any other printer layout's is a receipt's, on an 80 mm printer's
// 576 dots, as POS=ESCPOS's default.
Geometry PrinterJobGeometry(Layout layout, const Geometry& given);

// ------------------------------------------------------------ the rule

struct DotPoint {
    std::int64_t x;
    std::int64_t y;
};

struct BitPlace {
    std::uint64_t byte;  // index after SKIP
    int bit;             // 0 = least significant
};

// How the 8 dots of every byte lie: side by side (Rows) or stacked, and
// whether the most significant bit is the first dot.
struct ByteStrip {
    bool across;
    bool msbFirst;
};
ByteStrip StripOfBytes(const Geometry& geometry);

// The dot (in a grey or colour format: the pixel) that bit `bit` (0 = least
// significant) of byte `byteIndex` (counted after SKIP) draws. A Rows
// padding bit gives x >= width; a HEAD or TAIL byte draws nothing and gives
// (-1, -1).
DotPoint DotOfBit(const Geometry& geometry, std::uint64_t byteIndex, int bit);

// The inverse for PIXEL=MONO: which byte and bit draw dot (x, y); nothing
// for a dot that no byte draws (x outside 0..width-1, y < 0), and nothing in
// a grey or colour format, whose pixels are no single bit (PixelOfDot).
std::optional<BitPlace> BitOfDot(const Geometry& geometry, std::int64_t x, std::int64_t y);

// Where pixel (x, y) lies in any format: `bytes` bytes from `byte`; a pixel
// of fewer than 8 bits is `bits` bits of its one byte from bit `shift` up
// (MONO: the bit BitOfDot names). Nothing where BitOfDot has nothing.
struct PixelPlace {
    std::uint64_t byte;  // index after SKIP
    int bytes;
    int shift;
    int bits;
};
std::optional<PixelPlace> PixelOfDot(const Geometry& geometry, std::int64_t x, std::int64_t y);

// A camera format's pixel (pixel_format.h): where its Y, U and V samples
// lie (after SKIP, HEAD and TAIL counted); Y8 and Bayer have `y` only, its
// one sample. Planar formats (NV12, NV21, I420) place the colour planes
// after the whole WIDTH x HEIGHT Y plane. Nothing where PixelOfDot has
// nothing, and for the other formats.
struct CameraSamples {
    std::uint64_t y, u, v;
};
std::optional<CameraSamples> SamplesOfPixel(const Geometry& geometry, std::int64_t x, std::int64_t y);

// Bytes of one row (Rows) or band with its HEAD and TAIL: the period at
// which the burst repeats its framing.
std::int64_t LineStride(const Geometry& geometry);

// Dot rows that `bytes` bytes (after SKIP) cover: the bottom of the lowest
// strip any of them lies in, as `serialdots-render --exact` draws them.
std::int64_t DotRowsReached(const Geometry& geometry, std::uint64_t bytes);

// The shortest burst (SKIP included) that holds every dot of a picture of
// width x height dots placed at the top left.
std::uint64_t BurstBytesFor(const Geometry& geometry, std::int64_t width, std::int64_t height);

// --------------------------------------------------------- dots on pixels

// The pixel pitch of a dot and the pixels it fills: (2, 4) and 2 x 2 for
// today's dot, (n, n) and n x n at SCALE=n.
struct DotCell {
    std::int32_t pitchX, pitchY;
    std::int32_t width, height;
};
DotCell CellOf(const Geometry& geometry);

// Dots of the geometry's cell that fit across / down `pixels` pixels,
// counting a dot cut by the edge.
std::int64_t DotsAcross(const Geometry& geometry, std::int64_t pixels);
std::int64_t DotsDown(const Geometry& geometry, std::int64_t pixels);
