#include "display/pixel_format.h"

#include <algorithm>
#include <iterator>

#include "display/pixel_buffer.h"

namespace {

using F = PixelFormat;
constexpr ChannelBits None{0, 0};

constexpr PixelFormatRule Rules[] = {
    {F::Mono, "MONO", 1, false, true, {0, 1}, None, None},
    {F::Gray2, "GRAY2", 2, false, true, {0, 2}, None, None},
    {F::Gray2Le, "GRAY2LE", 2, true, true, {0, 2}, None, None},
    {F::Gray4, "GRAY4", 4, false, true, {0, 4}, None, None},
    {F::Gray4Le, "GRAY4LE", 4, true, true, {0, 4}, None, None},
    {F::Gray8, "GRAY8", 8, false, true, {0, 8}, None, None},
    {F::Rgb332, "RGB332", 8, false, false, {5, 3}, {2, 3}, {0, 2}},
    {F::Rgb565, "RGB565", 16, false, false, {11, 5}, {5, 6}, {0, 5}},
    {F::Rgb565Le, "RGB565LE", 16, true, false, {11, 5}, {5, 6}, {0, 5}},
    {F::Bgr565, "BGR565", 16, false, false, {0, 5}, {5, 6}, {11, 5}},
    {F::Bgr565Le, "BGR565LE", 16, true, false, {0, 5}, {5, 6}, {11, 5}},
    // Three bytes, each channel in the top 6 bits of its own.
    {F::Rgb666, "RGB666", 24, false, false, {18, 6}, {10, 6}, {2, 6}},
    {F::Rgb888, "RGB888", 24, false, false, {16, 8}, {8, 8}, {0, 8}},
    {F::Bgr888, "BGR888", 24, false, false, {0, 8}, {8, 8}, {16, 8}},
    {F::Yuyv, "YUYV", 16, false, false, None, None, None, FrameKind::Yuv422, {0, 1, 2, 3}},
    {F::Uyvy, "UYVY", 16, false, false, None, None, None, FrameKind::Yuv422, {1, 0, 3, 2}},
    {F::Yvyu, "YVYU", 16, false, false, None, None, None, FrameKind::Yuv422, {0, 3, 2, 1}},
    {F::Nv12, "NV12", 12, false, false, None, None, None, FrameKind::Yuv420, {0, 0}},
    {F::Nv21, "NV21", 12, false, false, None, None, None, FrameKind::Yuv420, {0, 1}},
    {F::I420, "I420", 12, false, false, None, None, None, FrameKind::Yuv420, {1, 0}},
    {F::Y8, "Y8", 8, false, false, None, None, None, FrameKind::Luma},
    {F::BayerRggb8, "BAYER_RGGB8", 8, false, false, None, None, None, FrameKind::Bayer, {0, 1, 1, 2}},
    {F::BayerBggr8, "BAYER_BGGR8", 8, false, false, None, None, None, FrameKind::Bayer, {2, 1, 1, 0}},
    {F::BayerGrbg8, "BAYER_GRBG8", 8, false, false, None, None, None, FrameKind::Bayer, {1, 0, 2, 1}},
    {F::BayerGbrg8, "BAYER_GBRG8", 8, false, false, None, None, None, FrameKind::Bayer, {1, 2, 0, 1}},
    {F::Jpeg, "JPEG", 8, false, false, None, None, None, FrameKind::Compressed},
    {F::Png, "PNG", 8, false, false, None, None, None, FrameKind::Compressed},
    {F::Bmp, "BMP", 8, false, false, None, None, None, FrameKind::Compressed},
};

// BT.601: Kr 0.299, Kb 0.114. Limited range stretches Y's 219 steps and
// U's and V's 224 to 255.
struct YuvMatrix {
    double yScale, yOffset, rV, gU, gV, bU;
};
constexpr YuvMatrix Limited{255.0 / 219.0, 16, 1.402 * 255.0 / 224.0, 0.344136 * 255.0 / 224.0,
                            0.714136 * 255.0 / 224.0, 1.772 * 255.0 / 224.0};
constexpr YuvMatrix Full{1.0, 0, 1.402, 0.344136, 0.714136, 1.772};

// Fixed point with 16 fraction bits: exact to well under a level.
constexpr std::int32_t Fixed(double v) { return std::int32_t(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

struct FixedMatrix {
    std::int32_t yScale, yOffset, rV, gU, gV, bU;
};
constexpr FixedMatrix FixedOf(const YuvMatrix& m) {
    return {Fixed(m.yScale), std::int32_t(m.yOffset), Fixed(m.rV), Fixed(m.gU), Fixed(m.gV), Fixed(m.bU)};
}
constexpr FixedMatrix LimitedFixed = FixedOf(Limited), FullFixed = FixedOf(Full);

std::uint32_t ClampLevel(std::int32_t fixed) {
    const std::int32_t level = (fixed + (1 << 15)) >> 16;
    return std::uint32_t(std::clamp(level, 0, 255));
}

std::uint8_t Round8(double v) { return std::uint8_t(std::clamp(v + 0.5, 0.0, 255.0)); }

std::uint32_t ChannelOf(std::uint32_t value, ChannelBits c) { return (value >> c.shift) & ((1u << c.bits) - 1); }

// The nearest c-bit value to an 8-bit channel.
std::uint32_t Narrow(std::uint8_t channel, ChannelBits c) {
    const std::uint32_t top = (1u << c.bits) - 1;
    return (channel * top + 127) / 255 << c.shift;
}

// Level `level` of `top`, between two colours' channels (0x00BBGGRR byte k).
std::uint32_t BlendChannel(int k, std::uint32_t level, std::uint32_t top) {
    const std::uint32_t from = (BackgroundColour >> (8 * k)) & 0xFF, to = (DotColour >> (8 * k)) & 0xFF;
    return (2 * (from * (top - level) + to * level) + top) / (2 * top);
}

}  // namespace

std::span<const PixelFormatRule> PixelFormats() { return Rules; }

// The table is in the enum's order (checked below), so a format's rule is
// its row: the drawing asks for it for every row of a frame.
constexpr bool InEnumOrder() {
    for (std::size_t i = 0; i < std::size(Rules); ++i)
        if (std::size_t(Rules[i].format) != i) return false;
    return true;
}
static_assert(InEnumOrder());

const PixelFormatRule& RuleOf(PixelFormat format) {
    const auto row = std::size_t(format);
    return row < std::size(Rules) ? Rules[row] : Rules[0];
}

std::optional<PixelFormat> PixelFormatFromName(std::string_view name) {
    for (const PixelFormatRule& rule : Rules)
        if (rule.name == name) return rule.format;
    return std::nullopt;
}

void StorePixelValue(const PixelFormatRule& rule, std::uint32_t value, std::uint8_t* bytes) {
    const int count = BytesPerPixelValue(rule);
    for (int i = 0; i < count; ++i) bytes[i] = std::uint8_t(value >> (8 * (rule.lowFirst ? i : count - 1 - i)));
}

int ShiftInByte(const PixelFormatRule& rule, std::int64_t index) {
    const int along = int(index * rule.bits % 8);
    return rule.lowFirst ? along : 8 - rule.bits - along;
}

std::uint8_t Widen(std::uint32_t value, int bits) {
    // A format without this channel (a camera's or a picture file's) has none to widen.
    if (bits <= 0) return 0;
    std::uint32_t wide = 0;
    int filled = 0;
    for (; filled < 8; filled += bits) wide = (wide << bits) | value;
    return std::uint8_t(wide >> (filled - 8));
}

std::uint32_t ShownPixel(const PixelFormatRule& rule, std::uint32_t value) {
    if (rule.grey) {
        const std::uint32_t level = ChannelOf(value, rule.red), top = (1u << rule.red.bits) - 1;
        return BlendChannel(0, level, top) << 16 | BlendChannel(1, level, top) << 8 | BlendChannel(2, level, top);
    }
    return std::uint32_t(Widen(ChannelOf(value, rule.red), rule.red.bits)) << 16 |
           std::uint32_t(Widen(ChannelOf(value, rule.green), rule.green.bits)) << 8 |
           Widen(ChannelOf(value, rule.blue), rule.blue.bits);
}

std::uint32_t ValueOfColour(const PixelFormatRule& rule, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    if (rule.grey) {
        const std::uint32_t luma = (299u * r + 587u * g + 114u * b + 500u) / 1000u;
        return Narrow(std::uint8_t(255 - luma), rule.red);
    }
    return Narrow(r, rule.red) | Narrow(g, rule.green) | Narrow(b, rule.blue);
}

std::uint32_t ShownYuv(std::uint8_t y, std::uint8_t u, std::uint8_t v, bool fullRange) {
    const FixedMatrix& m = fullRange ? FullFixed : LimitedFixed;
    const std::int32_t luma = m.yScale * (std::int32_t(y) - m.yOffset), cb = std::int32_t(u) - 128,
                       cr = std::int32_t(v) - 128;
    return ClampLevel(luma + m.rV * cr) << 16 | ClampLevel(luma - m.gU * cb - m.gV * cr) << 8 |
           ClampLevel(luma + m.bU * cb);
}

void ShownYuvPair(std::uint8_t y0, std::uint8_t y1, std::uint8_t u, std::uint8_t v, bool fullRange,
                  std::uint32_t* out) {
    const FixedMatrix& m = fullRange ? FullFixed : LimitedFixed;
    const std::int32_t cb = std::int32_t(u) - 128, cr = std::int32_t(v) - 128;
    const std::int32_t red = m.rV * cr, green = m.gU * cb + m.gV * cr, blue = m.bU * cb;
    const std::int32_t luma0 = m.yScale * (std::int32_t(y0) - m.yOffset),
                       luma1 = m.yScale * (std::int32_t(y1) - m.yOffset);
    out[0] = ClampLevel(luma0 + red) << 16 | ClampLevel(luma0 - green) << 8 | ClampLevel(luma0 + blue);
    out[1] = ClampLevel(luma1 + red) << 16 | ClampLevel(luma1 - green) << 8 | ClampLevel(luma1 + blue);
}

YuvSamples YuvOfColour(std::uint8_t r, std::uint8_t g, std::uint8_t b, bool fullRange) {
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    const double cb = (b - luma) / 1.772, cr = (r - luma) / 1.402;  // each -127.5 to 127.5
    if (fullRange) return {Round8(luma), Round8(128 + cb), Round8(128 + cr)};
    return {Round8(16 + luma * 219.0 / 255.0), Round8(128 + cb * 224.0 / 255.0), Round8(128 + cr * 224.0 / 255.0)};
}
