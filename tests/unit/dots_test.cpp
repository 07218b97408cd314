// Dot geometry on pixel bytes: where each bit of a burst lands in both
// layouts, what falls off the surface, and the clipping at the buffer's end.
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
void ExpectBluePixels(const PixelSet& expected, const std::string& context) {
    const std::string buffer = ReadPixelBuffer();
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

class DotsTest : public SurfaceTest {};

TEST_F(DotsTest, BitsLandOnTheirPixels) {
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
        {"horizontal: byte 1 is the next column", "HORZ", Burst(2, {{1, 0x01}}), {{2, 0}}},
        {"horizontal: byte 299 is the right edge", "HORZ", Burst(300, {{299, 0x01}}), {{598, 0}}},
        {"horizontal: byte 300 starts the second band", "HORZ", Burst(301, {{300, 0x01}}), {{0, 32}}},
        {"horizontal: byte 4499 bit 7 is the bottom right dot", "HORZ", Burst(4500, {{4499, 0x80}}), {{598, 476}}},
        {"horizontal: from byte 4500 on nothing shows", "HORZ", Burst(9000, {{4500, 0xFF}, {8999, 0xFF}}), {}},
        {"all zero bytes leave the background", "VERT", std::string(9000, '\0'), {}},
        {"an empty burst leaves the background", "HORZ", "", {}},
    };
    for (const DotCase& c : cases) {
        DrawDots(c.burst, c.layout);
        PixelSet expected;
        for (auto [px, py] : c.dotPixels) AddDot(expected, px, py);
        ExpectBluePixels(expected, c.what);
    }
}

TEST_F(DotsTest, OnlyTheExactWordHorzIsHorizontal) {
    // Byte 30 is dot column 1 vertically, dot column 30 horizontally.
    const std::string burst = Burst(31, {{30, 0x01}});
    const std::pair<const char*, int> layouts[] = {{"HORZ", 60}, {"VERT", 2}, {"", 2},
                                                   {"HORIZONTAL", 2}, {"X", 2}, {"horz", 2}};
    for (auto [layout, px] : layouts) {
        DrawDots(burst, layout);
        PixelSet expected;
        AddDot(expected, px, 0);
        ExpectBluePixels(expected, std::string("layout \"") + layout + "\"");
    }
}

TEST_F(DotsTest, FullBurstFillsEveryDotRowWithGapsBetween) {
    for (const char* layout : {"VERT", "HORZ"}) {
        DrawDots(std::string(9000, '\xFF'), layout);
        PixelSet expected;
        for (int py = 0; py < SurfaceHeight; py += 4)
            for (int px = 0; px < SurfaceWidth; px += 2) AddDot(expected, px, py);
        ExpectBluePixels(expected, layout);
    }
}

TEST_F(DotsTest, NewBurstReplacesThePreviousPicture) {
    DrawDots(std::string(9000, '\xFF'), "VERT");
    DrawDots(Burst(1, {{0, 0x01}}), "VERT");
    PixelSet expected;
    AddDot(expected, 0, 0);
    ExpectBluePixels(expected, "second burst");
}

TEST(DrawDotsWithoutSurface, DoesNothing) {
    DestroyCurrentSurface();
    DrawDots(std::string(100, '\xFF'), "VERT");
    EXPECT_EQ(ReadPixelBuffer(), "");
}

TEST(PlotDot, WritesAreSkippedOrCutAtTheBufferEnd) {
    struct Case {
        const char* what;
        std::size_t size;
        int x, y;
        std::string expectTail;  // the buffer's bytes from offset 8 on
    };
    const std::string blue("\xFF\x00\x00\x00", 4);
    const Case cases[] = {
        {"a write that runs past the end is cut", 10, 0, 0, std::string("\xFF\x00", 2)},
        {"a write beyond the end is skipped", 10, 1, 0, "xx"},
        {"dot row beyond the buffer", 16, 0, 1, "xxxxxxxx"},
        {"both pixels of the first row fit", 16, 0, 0, blue + blue},
    };
    for (const Case& c : cases) {
        std::string buffer(c.size, 'x');
        PlotDot(buffer, c.x, c.y);
        EXPECT_EQ(buffer.size(), c.size) << c.what;
        EXPECT_EQ(buffer.substr(8), c.expectTail) << c.what;
    }
}

TEST(PlotDot, LastDotOfTheSurfaceEndsAtTheLastPixel) {
    std::string buffer(1152008, '\0');
    PlotDot(buffer, 299, 119);
    const std::string dot("\xFF\x00\x00\x00\xFF\x00\x00\x00", 8);
    EXPECT_EQ(buffer.substr(1152008 - 8 - 2400 * 3, 8), dot) << "the end of pixel row 476";
    EXPECT_EQ(buffer.substr(1152008 - 8 - 2400 * 2, 8), dot) << "the end of pixel row 477";
    EXPECT_EQ(buffer.substr(1152008 - 8 - 2400, 8), std::string(8, '\0')) << "pixel row 478 stays empty";
    PlotDot(buffer, 0, 120);
    EXPECT_EQ(buffer.size(), 1152008u);
}

}  // namespace
