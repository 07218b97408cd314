#include "test_card.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <stb/stb_easy_font.h>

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

}  // namespace

DotPicture MakeTestCard(Layout layout) {
    DotPicture card(VisibleDotColumns, VisibleDotRows);
    DrawFrame(card, {0, 0, card.width, card.height});
    // Coarse and fine checkerboards at the top corners, diagonals below them:
    // a diagonal stays straight only if every bit lands in its own dot row.
    DrawChecker(card, {3, 3, 48, 48}, 6);
    DrawChecker(card, {card.width - 51, 3, 48, 48}, 1);
    DrawDiagonals(card, {3, 54, 48, 63});
    DrawDiagonals(card, {card.width - 51, 54, 48, 63});
    DrawCentredText(card, 14, "serialdots", 3);
    DrawCentredText(card, 62, std::string("layout ") + LayoutWord(layout), 2);
    DrawCentredText(card, 90, "bit 0 at the top", 2);
    return card;
}
