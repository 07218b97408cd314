#include "display/geometry.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "display/pixel_buffer.h"

namespace {

constexpr int DotsPerByte = 8;

int PixelBits(const Geometry& g) { return RuleOf(g.pixel).bits; }
bool Mono(const Geometry& g) { return g.pixel == PixelFormat::Mono; }
bool Planar(const Geometry& g) { return RuleOf(g.pixel).frame == FrameKind::Yuv420; }

// A planar frame: its Y plane and the width of a colour plane's row (a
// sample for every two pixels, an odd width's last pixel alone).
std::int64_t LumaBytes(const Geometry& g) { return std::int64_t(g.width) * g.height; }
std::int64_t ChromaWidth(const Geometry& g) { return (std::int64_t(g.width) + 1) / 2; }
std::int64_t ChromaRows(const Geometry& g) { return (std::int64_t(g.height) + 1) / 2; }
std::int64_t PlanarFrameBytes(const Geometry& g) { return LumaBytes(g) + 2 * ChromaWidth(g) * ChromaRows(g); }

// Bytes of one dot column (Vertical) and of one row (Rows).
std::int64_t BytesPerColumn(const Geometry& g) { return g.height / DotsPerByte; }
std::int64_t BytesPerRow(const Geometry& g) {
    if (Planar(g)) return g.width;  // of the Y plane
    return (std::int64_t(g.width) * PixelBits(g) + DotsPerByte - 1) / DotsPerByte;
}

// The picture's bytes of one row (Rows) or band, without HEAD and TAIL.
std::int64_t LineBytes(const Geometry& g) {
    switch (g.layout) {
    case Layout::Horizontal: return g.width;
    case Layout::Rows: return BytesPerRow(g);
    default: return BytesPerColumn(g) * g.width;
    }
}

bool Framed(const Geometry& g) { return g.head > 0 || g.tail > 0; }

// Picture byte d (HEAD and TAIL bytes not counted) -> its index in the burst.
std::int64_t StreamIndex(const Geometry& g, std::int64_t d) {
    if (!Framed(g)) return d;
    const std::int64_t per = LineBytes(g);
    return d / per * LineStride(g) + g.head + d % per;
}

// The inverse: nothing for a HEAD or TAIL byte.
std::optional<std::int64_t> PictureIndex(const Geometry& g, std::int64_t i) {
    if (!Framed(g)) return i;
    const std::int64_t per = LineBytes(g), within = i % LineStride(g) - g.head;
    if (within < 0 || within >= per) return std::nullopt;
    return i / LineStride(g) * per + within;
}

// Picture bytes among the first `bytes` of the burst.
std::int64_t PictureBytesIn(const Geometry& g, std::int64_t bytes) {
    if (!Framed(g)) return bytes;
    const std::int64_t per = LineBytes(g), within = bytes % LineStride(g) - g.head;
    return bytes / LineStride(g) * per + std::clamp<std::int64_t>(within, 0, per);
}

// The place of a bit along its strip: 0 is the first dot.
int PlaceInStrip(const Geometry& g, int bit) { return g.bits == BitOrder::MsbFirst ? 7 - bit : bit; }

// A grey or colour pixel's column from its byte in the row and a bit of it.
std::int64_t PixelColumn(const Geometry& g, std::int64_t byteInRow, int bit) {
    const PixelFormatRule& rule = RuleOf(g.pixel);
    if (rule.bits >= DotsPerByte) return byteInRow / BytesPerPixelValue(rule);
    const int along = rule.lowFirst ? bit : 7 - bit;
    return byteInRow * (DotsPerByte / rule.bits) + along / rule.bits;
}

// MONO: the picture byte and the place along its strip of dot (x, y).
std::pair<std::int64_t, int> StripPlaceOf(const Geometry& g, std::int64_t x, std::int64_t y) {
    switch (g.layout) {
    case Layout::Horizontal: return {(y / DotsPerByte) * g.width + x, int(y % DotsPerByte)};
    case Layout::Rows: return {y * BytesPerRow(g) + x / DotsPerByte, int(x % DotsPerByte)};
    case Layout::Vertical:
    default: {
        const std::int64_t column = BytesPerColumn(g), inBand = y % g.height;
        return {(y / g.height) * column * g.width + x * column + inBand / DotsPerByte, int(inBand % DotsPerByte)};
    }
    }
}

}  // namespace

Geometry LabelGeometry(std::int32_t dpi, std::int32_t width, std::int32_t scale, Layout layout) {
    Geometry g;
    g.layout = IsLabelLayout(layout) ? layout : Layout::Zpl;
    g.exact = false;
    g.dpi = dpi;
    g.width = width > 0 ? width : 4 * dpi;
    g.bits = BitOrder::MsbFirst;
    g.scale = scale;
    return g;
}

std::int32_t LabelDefaultDpi(Layout layout) { return layout == Layout::Dymo ? 300 : Geometry{}.dpi; }

Geometry PrinterJobGeometry(Layout layout, const Geometry& given) {
    const std::int32_t scale = given.scale > 0 ? given.scale : 1;
    if (layout == Layout::Dymo) {
        // A DPI other than the default is the user's; else the LabelWriter's own.
        const std::int32_t dpi = given.dpi != Geometry{}.dpi ? given.dpi : LabelDefaultDpi(layout);
        return LabelGeometry(dpi, DymoHeadWidth, scale, layout);
    }
    Geometry job = IsLabelLayout(layout) ? LabelGeometry(given.dpi, 0, scale, layout) : ReceiptPageGeometry(576, scale);
    job.layout = layout;
    return job;
}

Geometry ReceiptPageGeometry(std::int32_t width, std::int32_t scale) {
    Geometry g;
    g.layout = Layout::EscPos;
    g.exact = false;
    g.width = width;
    g.bits = BitOrder::MsbFirst;
    g.scale = scale;
    return g;
}

// -------------------------------------------------------------------- rule

ByteStrip StripOfBytes(const Geometry& g) { return {g.layout == Layout::Rows, g.bits == BitOrder::MsbFirst}; }

std::int64_t LineStride(const Geometry& g) { return g.head + LineBytes(g) + g.tail; }

DotPoint DotOfBit(const Geometry& g, std::uint64_t byteIndex, int bit) {
    const auto picture = PictureIndex(g, std::int64_t(byteIndex));
    if (!picture) return {-1, -1};
    const std::int64_t i = *picture;
    const int k = PlaceInStrip(g, bit);
    switch (g.layout) {
    case Layout::Horizontal:
        return {i % g.width, (i / g.width) * DotsPerByte + k};
    case Layout::Rows:
        if (Planar(g) && std::int64_t(i) >= LumaBytes(g)) {
            // A colour sample: the top-left pixel of the block it colours.
            const std::int64_t c = i - LumaBytes(g), plane = ChromaWidth(g) * ChromaRows(g);
            const bool interleaved = RuleOf(g.pixel).order[0] == 0;
            const std::int64_t sample = interleaved ? c / 2 : c % plane;
            if (c >= 2 * plane) return {-1, -1};
            return {sample % ChromaWidth(g) * 2, sample / ChromaWidth(g) * 2};
        }
        if (!Mono(g)) return {PixelColumn(g, i % BytesPerRow(g), bit), i / BytesPerRow(g)};
        return {(i % BytesPerRow(g)) * DotsPerByte + k, i / BytesPerRow(g)};
    case Layout::Vertical:
    default: {
        const std::int64_t column = BytesPerColumn(g), band = column * g.width;
        const std::int64_t inBand = i % band;
        return {inBand / column, (i / band) * g.height + (inBand % column) * DotsPerByte + k};
    }
    }
}

std::optional<PixelPlace> PixelOfDot(const Geometry& g, std::int64_t x, std::int64_t y) {
    if (x < 0 || x >= g.width || y < 0) return std::nullopt;
    if (Mono(g)) {
        const auto [byte, k] = StripPlaceOf(g, x, y);
        return PixelPlace{std::uint64_t(StreamIndex(g, byte)), 1, PlaceInStrip(g, k), 1};
    }
    const PixelFormatRule& rule = RuleOf(g.pixel);
    const std::int64_t byte = y * BytesPerRow(g) + (Planar(g) ? x : x * rule.bits / DotsPerByte);
    const int shift = rule.bits < DotsPerByte ? ShiftInByte(rule, x) : 0;
    return PixelPlace{std::uint64_t(StreamIndex(g, byte)), BytesPerPixelValue(rule), shift, rule.bits};
}

std::optional<CameraSamples> SamplesOfPixel(const Geometry& g, std::int64_t x, std::int64_t y) {
    const PixelFormatRule& rule = RuleOf(g.pixel);
    if (!CameraFormat(rule)) return std::nullopt;
    const auto pixel = PixelOfDot(g, x, y);
    if (!pixel) return std::nullopt;
    switch (rule.frame) {
    case FrameKind::Yuv422: {
        const std::uint64_t pair = pixel->byte - std::uint64_t(2 * (x % 2));
        return CameraSamples{pair + rule.order[x % 2 == 0 ? 0 : 2], pair + rule.order[1], pair + rule.order[3]};
    }
    case FrameKind::Yuv420: {
        const std::int64_t sample = y / 2 * ChromaWidth(g) + x / 2;
        const auto planes = std::uint64_t(LumaBytes(g));
        if (rule.order[0] == 0) {  // U and V interleaved, in the order's first
            const std::uint64_t at = planes + std::uint64_t(2 * sample);
            return rule.order[1] == 0 ? CameraSamples{pixel->byte, at, at + 1} : CameraSamples{pixel->byte, at + 1, at};
        }
        const auto plane = std::uint64_t(ChromaWidth(g) * ChromaRows(g));
        return CameraSamples{pixel->byte, planes + std::uint64_t(sample), planes + plane + std::uint64_t(sample)};
    }
    default: return CameraSamples{pixel->byte, pixel->byte, pixel->byte};
    }
}

std::optional<BitPlace> BitOfDot(const Geometry& g, std::int64_t x, std::int64_t y) {
    if (!Mono(g)) return std::nullopt;
    const auto place = PixelOfDot(g, x, y);
    if (!place) return std::nullopt;
    return BitPlace{place->byte, place->shift};
}

std::int64_t DotRowsReached(const Geometry& g, std::uint64_t bytes) {
    const std::int64_t pictureBytes = PictureBytesIn(g, std::int64_t(bytes));
    if (pictureBytes == 0) return 0;
    const std::int64_t last = pictureBytes - 1;
    switch (g.layout) {
    case Layout::Horizontal:
        return (last / g.width + 1) * DotsPerByte;
    case Layout::Rows:
        if (Planar(g)) {
            // A row pair is drawn once its colour has come too.
            const std::int64_t colour = pictureBytes - LumaBytes(g), plane = ChromaWidth(g) * ChromaRows(g);
            const bool interleaved = RuleOf(g.pixel).order[0] == 0;
            const std::int64_t pairs = interleaved ? colour / (2 * ChromaWidth(g)) : (colour - plane) / ChromaWidth(g);
            return std::clamp<std::int64_t>(2 * pairs, 0, g.height);
        }
        return last / BytesPerRow(g) + 1;
    case Layout::Vertical:
    default: {
        // A band whose first column is complete reaches its full height.
        const std::int64_t column = BytesPerColumn(g), band = column * g.width;
        const std::int64_t inBand = last % band;
        return (last / band) * g.height + (inBand >= column - 1 ? g.height : (inBand + 1) * DotsPerByte);
    }
    }
}

std::uint64_t BurstBytesFor(const Geometry& g, std::int64_t width, std::int64_t height) {
    width = std::min<std::int64_t>(width, g.width);
    if (width <= 0 || height <= 0) return std::uint64_t(g.skip);
    // A planar frame's colour planes follow its whole Y plane.
    if (Planar(g)) return std::uint64_t(PlanarFrameBytes(g) + g.skip);
    // The bottom-right dot lies in the last byte in every layout.
    const PixelPlace last = *PixelOfDot(g, width - 1, height - 1);
    return last.byte + std::uint64_t(last.bytes) + std::uint64_t(g.skip);
}

DotCell CellOf(const Geometry& g) {
    if (g.scale <= 0) return {2, 4, 2, 2};
    return {g.scale, g.scale, g.scale, g.scale};
}

std::int64_t DotsAcross(const Geometry& g, std::int64_t pixels) {
    const DotCell cell = CellOf(g);
    return pixels <= 0 ? 0 : (pixels + cell.pitchX - 1) / cell.pitchX;
}

std::int64_t DotsDown(const Geometry& g, std::int64_t pixels) {
    const DotCell cell = CellOf(g);
    return pixels <= 0 ? 0 : (pixels + cell.pitchY - 1) / cell.pitchY;
}
