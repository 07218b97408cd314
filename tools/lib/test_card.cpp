#include "test_card.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <stb/stb_easy_font.h>

#include "display/pixel_buffer.h"

namespace {

struct Box {
    int x, y, width, height;
};

void DrawFrame(DotPicture& card, Box box) {
    for (int x = box.x; x < box.x + box.width; ++x) {
        card.Set(x, box.y);
        card.Set(x, box.y + box.height - 1);
    }
    for (int y = box.y; y < box.y + box.height; ++y) {
        card.Set(box.x, y);
        card.Set(box.x + box.width - 1, y);
    }
}

void DrawChecker(DotPicture& card, Box box, int cell) {
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x)
            if ((x / cell + y / cell) % 2 == 0) card.Set(box.x + x, box.y + y);
}

// Both diagonals of the box, one dot per column.
void DrawDiagonals(DotPicture& card, Box box) {
    DrawFrame(card, box);
    for (int i = 0; i < box.width; ++i) {
        const int y = (i * (box.height - 1) + (box.width - 1) / 2) / (box.width - 1);
        card.Set(box.x + i, box.y + y);
        card.Set(box.x + box.width - 1 - i, box.y + y);
    }
}

// Text in the stb_easy_font face, each font unit `scale` dots wide and high.
int TextWidth(const std::string& text, int scale) {
    std::string copy = text;
    return stb_easy_font_width(copy.data()) * scale;
}

void DrawText(DotPicture& card, int left, int top, const std::string& text, int scale) {
    std::string copy = text;
    std::vector<char> vertices(copy.size() * 400);
    const int quads = stb_easy_font_print(0, 0, copy.data(), nullptr, vertices.data(), int(vertices.size()));
    // Each quad is 4 vertices of 16 bytes (x, y, z as floats, then colour);
    // the quads are axis-aligned, so corners 0 and 2 span them.
    auto coordinate = [&](int quad, int corner, int axis) {
        float value;
        std::memcpy(&value, vertices.data() + quad * 64 + corner * 16 + axis * 4, sizeof value);
        return int(std::lround(value));
    };
    for (int q = 0; q < quads; ++q) {
        const int x0 = coordinate(q, 0, 0), y0 = coordinate(q, 0, 1);
        const int x1 = coordinate(q, 2, 0), y1 = coordinate(q, 2, 1);
        for (int y = y0 * scale; y < y1 * scale; ++y)
            for (int x = x0 * scale; x < x1 * scale; ++x) card.Set(left + x, top + y);
    }
}

void DrawCentredText(DotPicture& card, int top, const std::string& text, int scale) {
    DrawText(card, (card.width - TextWidth(text, scale)) / 2, top, text, scale);
}

// The card's second and third lines: today's words for today's geometry,
// short ones for the others, which are often small.
std::string GeometryLine(const Geometry& g) {
    if (g.exact) return std::string("layout ") + LayoutWord(g.layout);
    std::string line = std::string(LayoutWord(g.layout)) + " " + std::to_string(g.width);
    if (g.layout == Layout::Vertical) line += "x" + std::to_string(g.height);
    return line;
}

std::string BitsLine(const Geometry& g) {
    if (g.exact) return "bit 0 at the top";
    if (g.pixel != PixelFormat::Mono) return std::string(RuleOf(g.pixel).name) + (g.invert ? " inverted" : "");
    std::string line = g.bits == BitOrder::MsbFirst ? "MSB" : "LSB";
    line += g.layout == Layout::Rows ? " left" : " top";
    return g.invert ? line + " inverted" : line;
}

// Moves every row k places to the left, wrapping round.
template <typename Picture>
Picture Scrolled(const Picture& card, int k) {
    Picture frame(card.width, card.height);
    if (card.width == 0) return frame;
    const int shift = k % card.width;
    for (int y = 0; y < card.height; ++y)
        for (int x = 0; x < card.width; ++x) frame.Set(x, y, card.At((x + shift) % card.width, y));
    return frame;
}

void FillBox(ColourPicture& card, Box box, std::uint32_t colour) {
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x) card.Set(x, y, colour);
}

}  // namespace

std::pair<int, int> TestCardSize(const Geometry& geometry) {
    if (geometry.pixel != PixelFormat::Mono) {
        const int scale = std::max(geometry.scale, 1);
        const int width = std::min(geometry.width, SurfaceWidth / scale);
        return {width, geometry.scale > 0 ? SurfaceHeight / scale : std::min(SurfaceHeight, std::max(1, width * 3 / 4))};
    }
    const auto across = std::min<std::int64_t>(DotsAcross(geometry, SurfaceWidth), geometry.width);
    return {int(across), int(DotsDown(geometry, SurfaceHeight))};
}

DotPicture MakeTestCard(const Geometry& geometry) {
    const auto [width, height] = TestCardSize(geometry);
    return MakeTestCard(geometry, width, height);
}

DotPicture MakeTestCard(const Geometry& geometry, int width, int height) {
    DotPicture card(width, height);
    DrawFrame(card, {0, 0, card.width, card.height});
    // Coarse and fine checkerboards at the top corners, diagonals below them:
    // a diagonal stays straight only if every bit lands in its own dot row.
    const int box = std::min({48, (card.width - 9) / 5, (card.height - 9) / 2});
    if (box >= 4) {
        DrawChecker(card, {3, 3, box, box}, std::max(1, box / 8));
        DrawChecker(card, {card.width - box - 3, 3, box, box}, 1);
        const int below = card.height - box - 9;
        if (below >= 4) {
            DrawDiagonals(card, {3, box + 6, box, below});
            DrawDiagonals(card, {card.width - box - 3, box + 6, box, below});
        }
    }
    // The text between the boxes, smaller or left out where it does not fit.
    const std::string lines[] = {"serialdots", GeometryLine(geometry), BitsLine(geometry)};
    const int tops[] = {card.height * 14 / 120, card.height * 62 / 120, card.height * 90 / 120};
    const int room = card.width - 2 * std::max(box, 0) - 12;
    for (int i = 0; i < 3; ++i) {
        int scale = i == 0 ? 3 : 2;
        while (scale > 1 && (TextWidth(lines[i], scale) > room || 8 * scale > card.height / 4)) --scale;
        if (TextWidth(lines[i], scale) <= room && card.height >= 32) DrawCentredText(card, tops[i], lines[i], scale);
    }
    return card;
}

DotPicture MakeTestCard(Layout layout) { return MakeTestCard(LayoutGeometry(layout)); }

DotPicture MovingCardFrame(const DotPicture& card, int k) { return Scrolled(card, k); }
ColourPicture MovingCardFrame(const ColourPicture& card, int k) { return Scrolled(card, k); }

ColourPicture MakeColourTestCard(const Geometry& geometry, int width, int height) {
    const DotPicture dots = MakeTestCard(geometry, width, height);
    ColourPicture card(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (dots.At(x, y)) card.Set(x, y, 0x000000);
    // Between the corner boxes, clear of the text lines.
    const int box = std::min({48, (width - 9) / 5, (height - 9) / 2});
    const int left = box >= 4 ? box + 6 : 2, right = box >= 4 ? width - box - 6 : width - 2;
    if (right - left < 8 || height < 16) return card;
    constexpr std::uint32_t Bars[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x000000, 0x808080};
    const int barsTop = height * 38 / 120, barsBottom = height * 58 / 120;
    const int bars = int(std::size(Bars));
    for (int i = 0; i < bars; ++i) {
        const int x0 = left + (right - left) * i / bars, x1 = left + (right - left) * (i + 1) / bars;
        FillBox(card, {x0, barsTop, x1 - x0, barsBottom - barsTop}, Bars[i]);
    }
    const int rampTop = height * 106 / 120, rampBottom = std::max(rampTop + 1, height * 116 / 120);
    for (int x = left; x < right; ++x) {
        const auto level = std::uint32_t(255 * (x - left) / std::max(1, right - left - 1));
        FillBox(card, {x, rampTop, 1, rampBottom - rampTop}, level * 0x010101u);
    }
    return card;
}
