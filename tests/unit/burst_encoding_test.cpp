// The sender's encoding against the program's own drawing: a picture encoded
// for a layout and drawn by DrawDots comes back as the same dots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "burst_encoding.h"
#include "display/dots.h"
#include "picture/picture.h"
#include "format_packer.h"
#include "surface_fixture.h"
#include "test_card.h"
#include "words/geometry_words.h"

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

Geometry FromWords(const std::vector<std::pair<const char*, std::string>>& words) {
    GeometryText text;
    for (const auto& [keyword, value] : words) text.Give(keyword, value);
    std::string refusal;
    const auto g = text.Resolve(refusal);
    EXPECT_TRUE(g) << refusal;
    return g.value_or(Geometry{});
}

// The sender's grey and colour encoding against the tests' own packer: a
// picture of colours each format holds exactly, plain and inverted with
// bytes around each row, the 7-pixel rows ending in padding.
TEST(PixelEncoding, EveryFormatPacksAsTheTestsPacker) {
    constexpr int W = 7, H = 3;
    for (const PackedFormat& f : Formats())
        for (const bool framed : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (framed ? ", framed and inverted" : ""));
            std::vector<std::pair<const char*, std::string>> words = {
                {"POS", "ROWS"}, {"PIXEL", f.name}, {"WIDTH", std::to_string(W)}};
            if (framed) words.insert(words.end(), {{"HEAD", "1"}, {"TAIL", "2"}, {"SKIP", "2"}, {"INVERT", "1"}});
            const Geometry g = FromWords(words);
            std::mt19937 random(W * H + framed);
            ColourPicture picture(W, H);
            std::string want(framed ? 2 : 0, '\0');
            std::vector<Placed> placed;
            for (int y = 0; y < H; ++y) {
                std::vector<Value> row(W);
                for (int x = 0; x < W; ++x) {
                    Value& v = row[std::size_t(x)];
                    for (std::size_t k = 0; k < f.channels.size(); ++k) v[k] = int(random() % (1u << f.channels[k]));
                    // The colour the value shows; a grey level is the picture's darkness.
                    const std::uint32_t rgb = Grey(f) ? (255 - Wide(v[0], f.channels[0])) * 0x010101u
                                                      : std::uint32_t(Wide(v[0], f.channels[0]) << 16 |
                                                                      Wide(v[1], f.channels[1]) << 8 | Wide(v[2], f.channels[2]));
                    picture.Set(x, y, rgb);
                    if (framed)
                        for (std::size_t k = 0; k < f.channels.size(); ++k) v[k] = (1 << f.channels[k]) - 1 - v[k];
                }
                want += std::string(framed ? 1 : 0, '\0') + PackRow(f.name, row, 0, placed, framed) +
                        std::string(framed ? 2 : 0, '\0');
            }
            EXPECT_EQ(EncodePixels(picture, g), want);
        }
}

TEST(PixelEncoding, MonoLinesComeBackWithTheirFramingZeroAndWhole) {
    const Geometry lcd = FromWords({{"POS", "ROWS"}, {"WIDTH", "20"}, {"BITS", "LSB"}, {"INVERT", "1"}, {"SKIP", "1"},
                                    {"HEAD", "1"}, {"TAIL", "2"}});
    const DotPicture picture = RandomPicture(20, 9, 4);
    const std::string burst = EncodeBurst(picture, lcd);
    ASSERT_EQ(burst.size(), 1u + 9 * (1 + 3 + 2)) << "a mode byte, then whole rows with their trailers";
    for (int y = 0; y < 9; ++y)
        for (std::size_t at : {1 + 6 * y, 1 + 6 * y + 4, 1 + 6 * y + 5}) EXPECT_EQ(burst[at], '\0') << "byte " << at;
    const std::string exact = ExactPicture(burst, lcd);
    int wrong = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 20; ++x)
            wrong += (LoadLE32(exact.data() + 8 + 4 * (y * 20 + x)) & 0xFFFFFF) != (picture.At(x, y) ? BluePixel : BackgroundPixel);
    EXPECT_EQ(wrong, 0);
}

// Whether two 0xRRGGBB colours are the same within the rounding of a
// 5-bit channel.
bool Near(std::uint32_t a, std::uint32_t b) {
    for (int k = 0; k < 24; k += 8)
        if (std::abs(int(a >> k & 0xFF) - int(b >> k & 0xFF)) > 4) return false;
    return true;
}

// The colour card must look wrong when read in the wrong channel or byte order.
TEST(TestCard, ColourCardShowsRightOnlyInItsOwnFormat) {
    const Geometry rgb = FromWords({{"POS", "ROWS"}, {"PIXEL", "RGB565"}, {"WIDTH", "160"}});
    const auto [width, height] = TestCardSize(rgb);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 120) << "a 4:3 card without SCALE";
    const ColourPicture card = MakeColourTestCard(rgb, width, height);
    const std::string burst = EncodePixels(card, rgb);
    auto shown = [&](const char* format) {
        return ExactPicture(burst, FromWords({{"POS", "ROWS"}, {"PIXEL", format}, {"WIDTH", "160"}}));
    };
    auto at = [&](const std::string& exact, std::size_t i) { return LoadLE32(exact.data() + 8 + 4 * i) & 0xFFFFFF; };
    const std::string right = shown("RGB565");
    int wrong = 0;
    for (std::size_t i = 0; i < card.rgb.size(); ++i) wrong += !Near(at(right, i), card.rgb[i]);
    EXPECT_EQ(wrong, 0) << "the card's colours, as near as RGB565 holds them";
    // The red bar: blue when red and blue trade places, no red at all when
    // the two bytes of each pixel do.
    const auto red = std::size_t(std::find(card.rgb.begin(), card.rgb.end(), 0xFF0000u) - card.rgb.begin());
    ASSERT_LT(red, card.rgb.size());
    EXPECT_EQ(at(shown("BGR565"), red), 0x0000FFu);
    EXPECT_EQ(at(shown("RGB565LE"), red) >> 16, 0u);
}

TEST(TestCard, NamesItsLayout) {
    EXPECT_NE(MakeTestCard(Layout::Vertical).dots, MakeTestCard(Layout::Horizontal).dots);
}

}  // namespace
