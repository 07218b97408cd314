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

std::string EncodeBurst(const DotPicture& picture, const Geometry& geometry) {
    const int width = std::min(picture.width, geometry.width);
    const auto skip = std::size_t(geometry.skip);
    std::string burst(BurstLength(width, picture.height, geometry), geometry.invert ? '\xFF' : '\0');
    std::fill_n(burst.begin(), std::min(skip, burst.size()), '\0');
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
