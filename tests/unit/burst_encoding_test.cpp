// The sender's encoding against the program's own drawing: a picture encoded
// for a layout and drawn by DrawDots comes back as the same dots.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "burst_encoding.h"
#include "display/dots.h"
#include "surface_fixture.h"
#include "test_card.h"

namespace {

DotPicture RandomPicture(int width, int height, unsigned seed) {
    DotPicture picture(width, height);
    std::mt19937 random(seed);
    for (auto& dot : picture.dots) dot = random() % 2;
    return picture;
}

// The dots a burst shows: the top-left pixel of each dot cell of the raster.
DotPicture DrawnDots(const std::string& burst, Layout layout) {
    const std::string buffer = DrawDots(burst, LayoutWord(layout));
    DotPicture shown(VisibleDotColumns, VisibleDotRows);
    for (int y = 0; y < VisibleDotRows; ++y)
        for (int x = 0; x < VisibleDotColumns; ++x) shown.Set(x, y, PixelAt(buffer, 2 * x, 4 * y) == BluePixel);
    return shown;
}

// Compares every visible dot: the picture's where it lies, none elsewhere.
int WrongDots(const DotPicture& picture, const DotPicture& shown) {
    int wrong = 0;
    for (int y = 0; y < VisibleDotRows; ++y)
        for (int x = 0; x < VisibleDotColumns; ++x) {
            const bool want = x < picture.width && y < picture.height && picture.At(x, y);
            wrong += shown.At(x, y) != want;
        }
    return wrong;
}

class BurstEncodingTest : public SurfaceTest {};

TEST_F(BurstEncodingTest, PicturesComeBackAsTheSameDots) {
    const std::pair<int, int> sizes[] = {{1, 1},   {1, 9},   {7, 3},    {8, 8},    {9, 17},    {31, 15},
                                         {30, 16}, {33, 65}, {300, 1},  {1, 120},  {299, 119}, {300, 120}};
    unsigned seed = 1;
    for (Layout layout : {Layout::Vertical, Layout::Horizontal})
        for (auto [width, height] : sizes) {
            const DotPicture picture = RandomPicture(width, height, seed++);
            const std::string burst = EncodeBurst(picture, layout);
            EXPECT_EQ(WrongDots(picture, DrawnDots(burst, layout)), 0)
                << LayoutWord(layout) << " " << width << " x " << height;
        }
}

TEST_F(BurstEncodingTest, FullPictureReachesEveryCorner) {
    DotPicture full(VisibleDotColumns, VisibleDotRows);
    for (auto& dot : full.dots) dot = 1;
    for (Layout layout : {Layout::Vertical, Layout::Horizontal})
        EXPECT_EQ(WrongDots(full, DrawnDots(EncodeBurst(full, layout), layout)), 0) << LayoutWord(layout);
}

TEST(BurstLength, EndsAtTheLastDotStrip) {
    struct Case {
        int width, height;
        Layout layout;
        std::size_t length;
    };
    const Case cases[] = {
        {1, 1, Layout::Vertical, 1},       {1, 1, Layout::Horizontal, 1},
        {1, 9, Layout::Vertical, 2},       {1, 9, Layout::Horizontal, 301},
        {2, 8, Layout::Vertical, 31},      {2, 8, Layout::Horizontal, 2},
        {300, 120, Layout::Vertical, 8985}, {300, 120, Layout::Horizontal, 4500},
        {0, 5, Layout::Vertical, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BurstLength(c.width, c.height, c.layout), c.length)
            << LayoutWord(c.layout) << " " << c.width << " x " << c.height;
}

TEST(ParseLayout, TakesTheTwoWordsInAnyCase) {
    EXPECT_EQ(ParseLayout("VERT"), Layout::Vertical);
    EXPECT_EQ(ParseLayout("vert"), Layout::Vertical);
    EXPECT_EQ(ParseLayout("Horz"), Layout::Horizontal);
    for (const char* word : {"", "HORIZONTAL", "X", "HOR", "VERT "}) EXPECT_FALSE(ParseLayout(word)) << word;
}

// The card must look wrong when read with the wrong layout or bit order.
class TestCardTest : public SurfaceTest {};

std::string ReverseBitsOfEveryByte(std::string burst) {
    for (char& c : burst) {
        unsigned in = static_cast<unsigned char>(c), out = 0;
        for (int b = 0; b < 8; ++b) out |= ((in >> b) & 1u) << (7 - b);
        c = char(out);
    }
    return burst;
}

TEST_F(TestCardTest, ShowsRightOnlyWithTheRightLayoutAndBitOrder) {
    for (Layout layout : {Layout::Vertical, Layout::Horizontal}) {
        const DotPicture card = MakeTestCard(layout);
        ASSERT_EQ(card.width, VisibleDotColumns);
        ASSERT_EQ(card.height, VisibleDotRows);
        const std::string burst = EncodeBurst(card, layout);
        const Layout other = layout == Layout::Vertical ? Layout::Horizontal : Layout::Vertical;
        const int allDots = VisibleDotColumns * VisibleDotRows;
        EXPECT_EQ(WrongDots(card, DrawnDots(burst, layout)), 0);
        // A tenth of the raster wrong is plainly visible.
        EXPECT_GT(WrongDots(card, DrawnDots(burst, other)), allDots / 10) << "wrong layout";
        EXPECT_GT(WrongDots(card, DrawnDots(ReverseBitsOfEveryByte(burst), layout)), allDots / 10) << "bit order";
    }
}

TEST(TestCard, NamesItsLayout) {
    EXPECT_NE(MakeTestCard(Layout::Vertical).dots, MakeTestCard(Layout::Horizontal).dots);
}

}  // namespace
