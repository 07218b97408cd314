#include "burst_encoding.h"

#include <cctype>

namespace {

constexpr int BytesPerDotColumn = 30;          // vertical layout
constexpr int BytesPerBand = VisibleDotColumns;  // horizontal layout
constexpr int DotsPerByte = 8;

struct LayoutName {
    Layout layout;
    const char* word;
};
constexpr LayoutName LayoutNames[] = {{Layout::Vertical, "VERT"}, {Layout::Horizontal, "HORZ"}};

bool SameWordIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::optional<Layout> ParseLayout(std::string_view word) {
    for (const LayoutName& name : LayoutNames)
        if (SameWordIgnoringCase(word, name.word)) return name.layout;
    return std::nullopt;
}

const char* LayoutWord(Layout layout) {
    for (const LayoutName& name : LayoutNames)
        if (name.layout == layout) return name.word;
    return LayoutNames[0].word;
}

DotPlace PlaceOfDot(int x, int y, Layout layout) {
    const auto strip = std::size_t(y / DotsPerByte);
    const std::size_t byte = layout == Layout::Horizontal
                                 ? strip * BytesPerBand + std::size_t(x)
                                 : std::size_t(x) * BytesPerDotColumn + strip;
    return {byte, y % DotsPerByte};
}

std::size_t BurstLength(int width, int height, Layout layout) {
    if (width <= 0 || height <= 0) return 0;
    return PlaceOfDot(width - 1, height - 1, layout).byteIndex + 1;
}

std::string EncodeBurst(const DotPicture& picture, Layout layout) {
    std::string burst(BurstLength(picture.width, picture.height, layout), '\0');
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            if (!picture.At(x, y)) continue;
            const DotPlace place = PlaceOfDot(x, y, layout);
            burst[place.byteIndex] = char(static_cast<unsigned char>(burst[place.byteIndex]) | (1u << place.bit));
        }
    return burst;
}
