#include "display/pixel_format.h"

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
};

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

const PixelFormatRule& RuleOf(PixelFormat format) {
    for (const PixelFormatRule& rule : Rules)
        if (rule.format == format) return rule;
    return Rules[0];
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
