#include "burst_encoding.h"

#include <algorithm>
#include <cctype>
#include <string>

std::optional<Layout> ParseLayout(std::string_view word) {
    std::string upper(word);
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    return LayoutFromName(upper);
}

const char* LayoutWord(Layout layout) { return LayoutName(layout); }

Geometry LayoutGeometry(Layout layout) {
    std::string refusal;
    GeometryText words;
    words.Give("POS", LayoutName(layout));
    return *words.Resolve(refusal);
}

std::size_t BurstLength(int width, int height, const Geometry& geometry) {
    return std::size_t(BurstBytesFor(geometry, width, height));
}

std::size_t BurstLength(int width, int height, Layout layout) {
    return BurstLength(width, height, LayoutGeometry(layout));
}

namespace {

// The bytes a picture of width x height needs: up to its last byte, or with
// HEAD or TAIL to the end of its last row or band, so that its framing is whole.
// Picture bytes are `fill`; the header and the framing, zeros.
std::string BlankBurst(int width, int height, const Geometry& geometry, char fill) {
    const auto skip = std::size_t(geometry.skip);
    std::size_t length = BurstLength(width, height, geometry);
    const bool framed = geometry.head > 0 || geometry.tail > 0;
    if (framed && length > skip) {
        const auto stride = std::size_t(LineStride(geometry));
        length = skip + (length - skip + stride - 1) / stride * stride;
    }
    std::string burst(length, fill);
    std::fill_n(burst.begin(), std::min(skip, burst.size()), '\0');
    for (std::size_t i = skip; framed && i < burst.size(); ++i)
        if (DotOfBit(geometry, i - skip, 0).x < 0) burst[i] = '\0';
    return burst;
}

}  // namespace

std::string EncodeBurst(const DotPicture& picture, const Geometry& geometry) {
    const int width = std::min(picture.width, geometry.width);
    const auto skip = std::size_t(geometry.skip);
    std::string burst = BlankBurst(width, picture.height, geometry, geometry.invert ? '\xFF' : '\0');
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!picture.At(x, y)) continue;
            const BitPlace place = *BitOfDot(geometry, x, y);
            char& byte = burst[skip + place.byte];
            byte = char(static_cast<unsigned char>(byte) ^ (1u << place.bit));
        }
    return burst;
}

std::string EncodeBurst(const DotPicture& picture, Layout layout) {
    return EncodeBurst(picture, LayoutGeometry(layout));
}

std::string EncodePixels(const ColourPicture& picture, const Geometry& geometry) {
    const int width = std::min(picture.width, geometry.width);
    const auto skip = std::size_t(geometry.skip);
    const PixelFormatRule& rule = RuleOf(geometry.pixel);
    const std::uint32_t flip = geometry.invert ? FullValue(rule) : 0;
    std::string burst = BlankBurst(width, picture.height, geometry, geometry.invert ? '\xFF' : '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(burst.data()) + skip;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t rgb = picture.At(x, y);
            const std::uint32_t value =
                ValueOfColour(rule, std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)) ^ flip;
            const PixelPlace place = *PixelOfDot(geometry, x, y);
            if (place.bits >= 8) {
                StorePixelValue(rule, value, bytes + place.byte);
                continue;
            }
            const auto mask = std::uint8_t(((1u << place.bits) - 1) << place.shift);
            bytes[place.byte] = std::uint8_t((bytes[place.byte] & ~mask) | ((value << place.shift) & mask));
        }
    return burst;
}
