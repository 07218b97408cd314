#include "burst_encoding.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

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

// A camera's frame: whole rows of the geometry's width (a planar frame all
// its HEIGHT), the pixels past the picture black. A colour sample shared by
// two pixels (4:2:2) or a 2 x 2 block (4:2:0) is the mean of theirs; a
// Bayer pixel keeps the channel its filter passes.
std::string EncodeCamera(const ColourPicture& picture, const Geometry& g) {
    const PixelFormatRule& rule = RuleOf(g.pixel);
    const bool planar = rule.frame == FrameKind::Yuv420;
    const int rows = planar ? g.height : picture.height;
    std::string burst = BlankBurst(g.width, rows, g, '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(burst.data()) + std::size_t(g.skip);
    const int down = planar ? 2 : 1;
    const int chromaWidth = (g.width + 1) / 2, chromaRows = (rows + down - 1) / down;
    std::vector<int> u(std::size_t(chromaWidth) * std::size_t(chromaRows)), v(u.size()), count(u.size());
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < g.width; ++x) {
            const std::uint32_t rgb = x < picture.width && y < picture.height ? picture.At(x, y) : 0;
            const auto r = std::uint8_t(rgb >> 16), gr = std::uint8_t(rgb >> 8), b = std::uint8_t(rgb);
            const CameraSamples at = *SamplesOfPixel(g, x, y);
            if (rule.frame == FrameKind::Bayer) {
                const std::uint8_t channel = rule.order[(y % 2) * 2 + x % 2];
                bytes[at.y] = channel == 0 ? r : channel == 1 ? gr : b;
                continue;
            }
            const YuvSamples yuv = YuvOfColour(r, gr, b, g.fullRange);
            bytes[at.y] = yuv.y;
            const std::size_t k = std::size_t(y / down) * std::size_t(chromaWidth) + std::size_t(x / 2);
            u[k] += yuv.u;
            v[k] += yuv.v;
            ++count[k];
        }
    if (rule.frame == FrameKind::Bayer || rule.frame == FrameKind::Luma) return burst;
    for (int cy = 0; cy < chromaRows; ++cy)
        for (int cx = 0; cx < chromaWidth; ++cx) {
            const std::size_t k = std::size_t(cy) * std::size_t(chromaWidth) + std::size_t(cx);
            const CameraSamples at = *SamplesOfPixel(g, 2 * cx, cy * down);
            bytes[at.u] = std::uint8_t((u[k] + count[k] / 2) / count[k]);
            bytes[at.v] = std::uint8_t((v[k] + count[k] / 2) / count[k]);
        }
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
    if (CameraFormat(rule)) return EncodeCamera(picture, geometry);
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
