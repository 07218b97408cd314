// The original drawing on pixel bytes: where each bit of a burst lands in
// both layouts, what falls off the raster, and the cut at the raster's end.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "display/dots.h"
#include "surface_fixture.h"

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// The four pixels of a dot whose top-left pixel is (px, py).
void AddDot(PixelSet& set, int px, int py) {
    for (int dy : {0, 1})
        for (int dx : {0, 1}) set.insert({px + dx, py + dy});
}

// Checks every pixel: blue exactly where expected, background elsewhere.
void ExpectBluePixels(const std::string& buffer, const PixelSet& expected, const std::string& context) {
    ASSERT_EQ(buffer.size(), 1152008u);
    int wrong = 0;
    for (int y = 0; y < SurfaceHeight; ++y)
        for (int x = 0; x < SurfaceWidth; ++x) {
            const bool blue = expected.count({x, y}) > 0;
            const std::uint32_t want = blue ? BluePixel : BackgroundPixel;
            if (PixelAt(buffer, x, y) != want && ++wrong <= 3)
                ADD_FAILURE() << context << ": pixel (" << x << ", " << y << ") is " << std::hex
                              << PixelAt(buffer, x, y) << ", want " << want;
        }
    EXPECT_EQ(wrong, 0) << context;
}

std::string Burst(std::size_t size, std::initializer_list<std::pair<std::size_t, unsigned char>> bytes) {
    std::string burst(size, '\0');
    for (auto [index, value] : bytes) burst[index] = char(value);
    return burst;
}

struct DotCase {
    const char* what;
    const char* layout;
    std::string burst;
    std::vector<std::pair<int, int>> dotPixels;  // top-left pixel of each expected dot
};

TEST(DrawDots, BitsLandOnTheirPixels) {
    const DotCase cases[] = {
        {"bit 0 of byte 0", "VERT", Burst(1, {{0, 0x01}}), {{0, 0}}},
        {"bit 7 of byte 0", "VERT", Burst(1, {{0, 0x80}}), {{0, 28}}},
        {"0xFF is a column of 8 dots", "VERT", Burst(1, {{0, 0xFF}}),
         {{0, 0}, {0, 4}, {0, 8}, {0, 12}, {0, 16}, {0, 20}, {0, 24}, {0, 28}}},
        {"vertical: byte 1 is the next strip down", "VERT", Burst(2, {{1, 0x01}}), {{0, 32}}},
        {"vertical: byte 30 starts dot column 1", "VERT", Burst(31, {{30, 0x01}}), {{2, 0}}},
        {"vertical: byte 14 bit 7 is the last dot row", "VERT", Burst(15, {{14, 0x80}}), {{0, 476}}},
        {"vertical: bytes 15-29 of a column lie below", "VERT", Burst(60, {{15, 0xFF}, {29, 0xFF}, {45, 0xFF}}), {}},
        {"vertical: byte 8999 is column 299", "VERT", Burst(9000, {{8970, 0x01}}), {{598, 0}}},
        {"vertical: column 300 continues one pixel row lower", "VERT", Burst(9001, {{9000, 0x01}}), {{0, 1}}},
        {"vertical: column 600 two rows lower", "VERT", Burst(18001, {{18000, 0x01}}), {{0, 2}}},
        {"vertical: a dot whose lower pixel row lies past the raster is cut", "VERT",
         Burst(1199 * 30 + 15, {{1199 * 30 + 14, 0x80}}), {{598, 479}}},
        {"vertical: a dot past the raster's last pixel row is not drawn", "VERT",
         Burst(1200 * 30 + 15, {{1200 * 30 + 14, 0x80}}), {}},
        {"horizontal: byte 1 is the next column", "HORZ", Burst(2, {{1, 0x01}}), {{2, 0}}},
        {"horizontal: byte 299 is the right edge", "HORZ", Burst(300, {{299, 0x01}}), {{598, 0}}},
        {"horizontal: byte 300 starts the second band", "HORZ", Burst(301, {{300, 0x01}}), {{0, 32}}},
        {"horizontal: byte 4499 bit 7 is the bottom right dot", "HORZ", Burst(4500, {{4499, 0x80}}), {{598, 476}}},
        {"horizontal: from byte 4500 on nothing shows", "HORZ", Burst(9000, {{4500, 0xFF}, {8999, 0xFF}}), {}},
        {"all zero bytes leave the background", "VERT", std::string(9000, '\0'), {}},
        {"an empty burst leaves the background", "HORZ", "", {}},
    };
    for (const DotCase& c : cases) {
        PixelSet expected;
        for (auto [px, py] : c.dotPixels) AddDot(expected, px, py);
        // A dot on the last pixel row keeps only the row that is there.
        std::erase_if(expected, [](const auto& p) { return p.second >= SurfaceHeight; });
        ExpectBluePixels(DrawDots(c.burst, c.layout), expected, c.what);
    }
}

TEST(DrawDots, OnlyTheExactWordHorzIsHorizontal) {
    // Byte 30 is dot column 1 vertically, dot column 30 horizontally.
    const std::string burst = Burst(31, {{30, 0x01}});
    const std::pair<const char*, int> layouts[] = {{"HORZ", 60}, {"VERT", 2}, {"", 2},
                                                   {"HORIZONTAL", 2}, {"X", 2}, {"horz", 2}};
    for (auto [layout, px] : layouts) {
        PixelSet expected;
        AddDot(expected, px, 0);
        ExpectBluePixels(DrawDots(burst, layout), expected, std::string("layout \"") + layout + "\"");
    }
}

TEST(DrawDots, FullBurstFillsEveryDotRowWithGapsBetween) {
    for (const char* layout : {"VERT", "HORZ"}) {
        PixelSet expected;
        for (int py = 0; py < SurfaceHeight; py += 4)
            for (int px = 0; px < SurfaceWidth; px += 2) AddDot(expected, px, py);
        ExpectBluePixels(DrawDots(std::string(9000, '\xFF'), layout), expected, layout);
    }
}

}  // namespace
