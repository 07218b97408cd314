// The byte-to-dot rule and the general drawing, checked over a table of
// geometries against a plain model: the bytes' strips listed in the order a
// device sends them (nested loops, no division), and every dot painted
// pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/dots.h"
#include "display/geometry.h"
#include "display/painter.h"
#include "picture/picture.h"
#include "display/placement.h"
#include "words/geometry_words.h"
#include "surface_fixture.h"

namespace {

struct ModelStrip {
    long x, y;    // the first dot
    bool across;  // Rows: dots side by side
};

// The strips of the first `count` bytes, in the order the device sends them.
std::vector<ModelStrip> ModelStrips(const Geometry& g, long count) {
    std::vector<ModelStrip> strips;
    for (long band = 0; long(strips.size()) < count; ++band) {
        if (g.layout == Layout::Vertical) {
            for (long column = 0; column < g.width; ++column)
                for (long strip = 0; strip < g.height / 8; ++strip)
                    strips.push_back({column, band * g.height + strip * 8, false});
        } else if (g.layout == Layout::Horizontal) {
            for (long column = 0; column < g.width; ++column) strips.push_back({column, band * 8, false});
        } else {
            for (long x = 0; x < g.width; x += 8) strips.push_back({x, band, true});
        }
    }
    strips.resize(std::size_t(count));
    return strips;
}

// The dot of bit `bit` of a strip, or nothing for a Rows padding bit.
std::optional<std::pair<long, long>> ModelDot(const Geometry& g, const ModelStrip& s, int bit) {
    const int k = g.bits == BitOrder::MsbFirst ? 7 - bit : bit;
    if (!s.across) return std::pair{s.x, s.y + k};
    if (s.x + k >= g.width) return std::nullopt;
    return std::pair{s.x + k, s.y};
}

using PixelSet = std::set<std::pair<long, long>>;

// The pixels a burst turns blue in a buffer of w x h pixels.
PixelSet ModelPixels(const Geometry& g, const std::string& burst, long w, long h) {
    const std::string bytes = burst.substr(std::min<std::size_t>(std::size_t(g.skip), burst.size()));
    const std::vector<ModelStrip> strips = ModelStrips(g, long(bytes.size()));
    const long pitchX = g.scale ? g.scale : 2, pitchY = g.scale ? g.scale : 4, size = g.scale ? g.scale : 2;
    PixelSet blue;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            const bool set = (static_cast<unsigned char>(bytes[i]) >> bit & 1) != 0;
            if (set == g.invert) continue;
            const auto dot = ModelDot(g, strips[i], bit);
            if (!dot) continue;
            for (long py = dot->second * pitchY; py < dot->second * pitchY + size; ++py)
                for (long px = dot->first * pitchX; px < dot->first * pitchX + size; ++px)
                    if (px < w && py < h) blue.insert({px, py});
        }
    return blue;
}

Geometry Make(Layout layout, int width, int height, BitOrder bits, bool invert, int scale, long skip) {
    Geometry g;
    g.exact = false;
    g.layout = layout;
    g.width = width;
    g.height = height;
    g.bits = bits;
    g.invert = invert;
    g.scale = scale;
    g.skip = skip;
    return g;
}

constexpr auto V = Layout::Vertical, H = Layout::Horizontal, R = Layout::Rows;
constexpr auto L = BitOrder::LsbFirst, M = BitOrder::MsbFirst;

struct GeometryCase {
    const char* what;
    Geometry geometry;
};

std::vector<GeometryCase> Geometries() {
    return {
        {"128 x 64 OLED pages", Make(H, 128, 240, L, false, 4, 0)},
        {"OLED in vertical addressing", Make(V, 128, 64, L, false, 4, 0)},
        {"84 x 48 LCD", Make(H, 84, 240, L, false, 4, 0)},
        {"24-dot printer column", Make(V, 300, 24, M, false, 0, 0)},
        {"8-dot printer column", Make(V, 300, 8, M, false, 2, 0)},
        {"384-dot raster line", Make(R, 384, 240, M, false, 1, 0)},
        {"e-paper 250 wide, inverted", Make(R, 250, 240, M, true, 2, 0)},
        {"memory LCD, LSB first, inverted", Make(R, 144, 240, L, true, 3, 0)},
        {"odd raster width 13", Make(R, 13, 240, L, false, 5, 0)},
        {"raster width 1", Make(R, 1, 240, M, false, 7, 0)},
        {"full raster at scale 1", Make(R, 600, 240, M, false, 1, 0)},
        {"bands of 7 after a header", Make(H, 7, 240, L, false, 3, 5)},
        {"bands wider than the raster", Make(H, 700, 240, M, true, 1, 0)},
        {"one column per band", Make(V, 1, 16, L, false, 16, 0)},
        {"tall columns", Make(V, 3, 4096, M, false, 5, 2)},
        {"today's dot, bands wrap at 300", Make(V, 300, 240, L, false, 0, 0)},
        {"scale 9 cuts the last dot", Make(H, 67, 240, L, false, 9, 0)},
        {"rows wider than the raster", Make(R, 1000, 240, L, false, 1, 3)},
    };
}

TEST(ByteToDotRule, MatchesTheModelAndItsInverse) {
    for (const GeometryCase& c : Geometries()) {
        SCOPED_TRACE(c.what);
        const Geometry& g = c.geometry;
        const long count = 3 * std::max<long>(g.width, 64) * (g.layout == V ? g.height / 8 : 1) + 5;
        const std::vector<ModelStrip> strips = ModelStrips(g, count);
        int wrong = 0;
        for (long i = 0; i < count && wrong < 5; ++i)
            for (int bit = 0; bit < 8; ++bit) {
                const auto model = ModelDot(g, strips[std::size_t(i)], bit);
                const DotPoint dot = DotOfBit(g, std::uint64_t(i), bit);
                if (!model) {
                    EXPECT_GE(dot.x, g.width) << "padding bit " << bit << " of byte " << i;
                    EXPECT_FALSE(BitOfDot(g, dot.x, dot.y));
                    continue;
                }
                if (dot.x != model->first || dot.y != model->second)
                    ADD_FAILURE() << "byte " << i << " bit " << bit << ": (" << dot.x << ", " << dot.y
                                  << "), model (" << model->first << ", " << model->second << ")",
                        ++wrong;
                const auto place = BitOfDot(g, model->first, model->second);
                ASSERT_TRUE(place);
                EXPECT_EQ(place->byte, std::uint64_t(i));
                EXPECT_EQ(place->bit, bit);
            }
        EXPECT_FALSE(BitOfDot(g, g.width, 0));
        EXPECT_FALSE(BitOfDot(g, -1, 0));
        EXPECT_FALSE(BitOfDot(g, 0, -1));
    }
}

TEST(ByteToDotRule, RowsReachedAndBurstLength) {
    const Geometry oled = Make(H, 128, 240, L, false, 4, 0);
    EXPECT_EQ(DotRowsReached(oled, 0), 0);
    EXPECT_EQ(DotRowsReached(oled, 1), 8);
    EXPECT_EQ(DotRowsReached(oled, 1024), 64);
    EXPECT_EQ(BurstBytesFor(oled, 128, 64), 1024u);
    const Geometry printer = Make(V, 300, 24, M, false, 0, 0);
    EXPECT_EQ(DotRowsReached(printer, 1), 8);
    EXPECT_EQ(DotRowsReached(printer, 2), 16);
    EXPECT_EQ(DotRowsReached(printer, 3), 24);
    EXPECT_EQ(DotRowsReached(printer, 901), 32) << "a second band begun";
    EXPECT_EQ(BurstBytesFor(printer, 10, 24), 30u);
    const Geometry paper = Make(R, 250, 240, M, true, 2, 4);
    EXPECT_EQ(DotRowsReached(paper, 32), 1);
    EXPECT_EQ(DotRowsReached(paper, 33), 2);
    EXPECT_EQ(BurstBytesFor(paper, 250, 122), 32u * 122 + 4) << "SKIP counts in the burst";
    EXPECT_EQ(BurstBytesFor(paper, 0, 5), 4u);
}

std::string RandomBurst(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string burst(size, '\0');
    for (char& c : burst) c = char(random() & 0xFF);
    return burst;
}

void ExpectPixels(const std::string& buffer, long w, long h, const PixelSet& blue, const std::string& what) {
    ASSERT_EQ(buffer.size(), 8 + std::size_t(w * h) * 4) << what;
    int wrong = 0;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const std::uint32_t got = LoadLE32(buffer.data() + 8 + 4 * (y * w + x)) & 0xFFFFFF;
            const std::uint32_t want = blue.count({x, y}) ? BluePixel : BackgroundPixel;
            if (got != want && ++wrong <= 3)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", want "
                              << want;
        }
    EXPECT_EQ(wrong, 0) << what;
}

TEST(GeneralDrawing, DrawsTheModelsPixels) {
    for (const GeometryCase& c : Geometries()) {
        const Geometry& g = c.geometry;
        const std::size_t full = BurstBytesFor(g, g.width, 480);
        const std::pair<std::string, std::string> bursts[] = {
            {"random", RandomBurst(std::min<std::size_t>(full + 17, 40000), 7)},
            {"all set", std::string(std::min<std::size_t>(full, 40000), '\xFF')},
            {"short", RandomBurst(11, 3)},
            {"empty", ""},
        };
        for (const auto& [name, burst] : bursts) {
            const std::string buffer = DrawGeometryPicture(burst, g, SurfaceWidth, SurfaceHeight);
            ExpectPixels(buffer, SurfaceWidth, SurfaceHeight, ModelPixels(g, burst, SurfaceWidth, SurfaceHeight),
                         std::string(c.what) + ", " + name);
        }
    }
}

TEST(GeneralDrawing, BuffersOfAnySize) {
    const Geometry g = Make(V, 5, 24, M, false, 1, 0);
    for (auto [w, h] : {std::pair{5L, 24L}, {3L, 50L}, {1L, 1L}, {64L, 9L}, {70L, 3L}}) {
        const std::string burst = RandomBurst(100, unsigned(w * h));
        const std::string buffer = DrawGeometryPicture(burst, g, std::int32_t(w), std::int32_t(h));
        ExpectPixels(buffer, w, h, ModelPixels(g, burst, w, h), std::to_string(w) + " x " + std::to_string(h));
    }
}

TEST(GeneralDrawing, ExactPictureIsOnePixelPerDot) {
    const Geometry g = Make(R, 13, 240, L, true, 4, 1);
    const std::string burst = RandomBurst(1 + 2 * 7, 5);  // 7 rows of 2 bytes after the header
    const std::string buffer = ExactPixelBuffer(burst, g);
    const auto header = ReadPixelBufferHeader(buffer);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 13);
    EXPECT_EQ(header->height, 7);
    Geometry one = g;
    one.scale = 1;
    ExpectPixels(buffer, 13, 7, ModelPixels(one, burst, 13, 7), "exact");
    EXPECT_EQ(ReadPixelBufferHeader(ExactPixelBuffer("", g))->height, 1) << "an empty burst is one blank row";
}

// The one painter, on small masks: cells on their pitch, gaps and
// everything past the mask background, cells cut at the picture's edges.
TEST(Painter, CellsLandOnTheirPitchAndAreCutAtTheEdges) {
    struct Case {
        const char* what;
        DotCell cell;
        std::int32_t width, height;
        std::vector<std::pair<int, int>> dots;       // set in a 3 x 2 mask
        std::vector<std::pair<int, int>> bluePixels;
    };
    const Case cases[] = {
        {"one pixel a dot", {1, 1, 1, 1}, 4, 3, {{0, 0}, {2, 1}}, {{0, 0}, {2, 1}}},
        {"touching 2 x 2 cells", {2, 2, 2, 2}, 6, 4, {{1, 0}, {2, 0}}, {{2, 0}, {3, 0}, {4, 0}, {5, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {"the original dot: a gap under each dot row", {2, 4, 2, 2}, 6, 8, {{0, 1}}, {{0, 4}, {1, 4}, {0, 5}, {1, 5}}},
        {"3 x 3 cells cut at the right and bottom edges", {3, 3, 3, 3}, 8, 4, {{2, 1}}, {{6, 3}, {7, 3}}},
        {"a picture wider and taller than the mask is background beyond it", {1, 1, 1, 1}, 9, 5, {{2, 1}}, {{2, 1}}},
        {"a picture smaller than the mask keeps only what fits", {2, 2, 2, 2}, 3, 2, {{0, 0}, {1, 0}, {2, 1}}, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
    };
    for (const Case& c : cases) {
        DotMask mask(3, 2);
        for (auto [x, y] : c.dots) mask.Row(y)[x / 8] |= std::uint8_t(1u << (x % 8));
        PixelSet blue;
        for (auto [x, y] : c.bluePixels) blue.insert({x, y});
        ExpectPixels(PaintDots(mask, c.cell, c.width, c.height), c.width, c.height, blue, c.what);
    }
}

// A picture painted over the one before it, as live frames are, is the
// picture painted afresh: rows the earlier one had ink on are cleared even
// where the new one has none, whichever way the ink moves.
TEST(Repaint, OverAnEarlierPaintingGivesTheFreshPictureWhicheverWayTheInkMoves) {
    struct Step {
        const char* what;
        std::vector<int> dotRows;  // mask rows with dots in every column
        std::int32_t ink;          // the painting's inkRows
    };
    const Step steps[] = {
        {"every dot row", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 24},
        {"ink moves up", {3}, 8},
        {"no dots at all", {}, 0},
        {"ink down to the mask's last row", {11}, 24},
        {"ink up again, the old rows cleared", {1}, 4},
    };
    const DotCell cell{2, 2, 2, 2};
    Painting painting;
    for (const Step& step : steps) {
        DotMask mask(20, 12);
        for (int y : step.dotRows) std::fill_n(mask.Row(y), mask.Stride(), std::uint8_t(0xFF));
        painting = RepaintDots(mask, cell, 40, 30, std::move(painting));
        EXPECT_EQ(painting.pixels, PaintDots(mask, cell, 40, 30)) << step.what;
        EXPECT_EQ(painting.inkRows, step.ink) << step.what;
    }

    // Random dots in every kind of cell, each picture over the one before
    // the last as the live frames take turns, the first ones of a cell over
    // the pictures of the cell before; the mask reaches past the picture's
    // right edge for the wide cells and stops short of it for the narrow
    // ones.
    const DotCell cells[] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}, {5, 5, 5, 5},
                             {8, 8, 8, 8}, {9, 9, 9, 9}, {2, 4, 2, 2}, {4, 4, 3, 3}};
    std::mt19937 random(5);
    Painting turns[2];
    for (const DotCell& c : cells) {
        for (int k = 0; k < 6; ++k) {
            DotMask mask(13, 9);
            for (std::int64_t y = 0; y < mask.Down() - k % 3; ++y)
                for (int x = 0; x < 13; ++x) mask.Row(y)[x / 8] |= std::uint8_t((random() & 1) << (x % 8));
            Painting& over = turns[k % 2];
            over = RepaintDots(mask, c, 61, 40, std::move(over));
            EXPECT_EQ(over.pixels, PaintDots(mask, c, 61, 40)) << "cell " << c.pitchX << " x " << c.pitchY << ", frame " << k;
        }
    }

    // Grey and colour pictures: images of 5, 2, 0 and 7 rows at 3 x 3.
    Painting pixels;
    for (std::int64_t rows : {5, 2, 0, 7}) {
        PixelImage image{4, rows, std::vector<std::uint32_t>(std::size_t(4 * rows), 0x123456u)};
        pixels = RepaintPixels(image, 3, 30, 25, std::move(pixels));
        EXPECT_EQ(pixels.pixels, PaintPixels(image, 3, 30, 25)) << rows << " rows";
        EXPECT_EQ(pixels.inkRows, std::min<std::int32_t>(std::int32_t(rows) * 3, 25)) << rows << " rows";
    }

    // Memory whose content is not known, or of another size, is all written.
    DotMask one(20, 12);
    one.Row(0)[0] = 1;
    const std::string fresh = PaintDots(one, cell, 40, 30);
    EXPECT_EQ(RepaintDots(one, cell, 40, 30, Painting{BlankPixelBuffer(40, 30, 0x00FF0000), std::nullopt}).pixels, fresh);
    Painting narrower = RepaintDots(one, cell, 38, 30, {});
    narrower.pixels = BlankPixelBuffer(38, 30, 0x00FF0000);  // as if painted blue
    EXPECT_EQ(RepaintDots(one, cell, 40, 30, std::move(narrower)).pixels, fresh);
}

// Dots painted straight onto a window's rows: every pixel of the rows asked
// for is the fresh picture's, whatever the rows held before, and nothing
// right of the width or below the rows is touched.
TEST(PaintDotsOnto, TheRowsAskedForGetTheFreshPictureAndNothingElseIsTouched) {
    struct Case {
        DotCell cell;
        std::int32_t width, rows;  // asked for, of a 61 x 40 picture
    };
    const Case cases[] = {
        {{1, 1, 1, 1}, 61, 40}, {{2, 2, 2, 2}, 61, 40}, {{4, 4, 4, 4}, 61, 40}, {{8, 8, 8, 8}, 61, 40},
        {{9, 9, 9, 9}, 61, 40}, {{2, 4, 2, 2}, 61, 40}, {{4, 4, 3, 3}, 61, 40},
        {{4, 4, 4, 4}, 37, 40},  // a narrower window cuts the picture
        {{4, 4, 4, 4}, 61, 13},  // only the rows that changed
        {{3, 3, 3, 3}, 99, 99},  // more than the picture has: the picture's
    };
    std::mt19937 random(7);
    const std::uint32_t marker = 0x00ABCDEF;
    const std::size_t pitch = 70 * BytesPerPixel, height = 45;
    for (const Case& c : cases) {
        PlacedDots dots{DotMask(13, 9), c.cell, 61, 40};
        for (std::int64_t y = 0; y < dots.mask.Down(); ++y)
            for (int x = 0; x < 13; ++x) dots.mask.Row(y)[x / 8] |= std::uint8_t((random() & 1) << (x % 8));
        std::string window(pitch * height, '\0');
        for (std::size_t at = 0; at < window.size(); at += BytesPerPixel) StoreLE32(window.data() + at, marker);
        PaintDotsOnto(dots, PixelRows{window.data(), pitch}, c.width, c.rows);
        const std::string fresh = PaintDots(dots);
        const std::int32_t width = std::min(c.width, 61), rows = std::min(c.rows, 40);
        int wrong = 0;
        for (std::size_t y = 0; y < height; ++y)
            for (std::size_t x = 0; x < 70; ++x) {
                const std::uint32_t got = LoadLE32(window.data() + y * pitch + x * BytesPerPixel);
                const bool painted = std::int32_t(x) < width && std::int32_t(y) < rows;
                const std::uint32_t want =
                    painted ? LoadLE32(fresh.data() + PixelBufferHeaderSize + (y * 61 + x) * BytesPerPixel) : marker;
                wrong += got != want;
            }
        EXPECT_EQ(wrong, 0) << "cell " << c.cell.pitchX << " x " << c.cell.pitchY << ", " << c.width << " x " << c.rows;
        EXPECT_EQ(InkRows(dots), RepaintDots(dots.mask, dots.cell, 61, 40, {}).inkRows);
    }
}

TEST(DrawPicture, ExactGeometryDrawsAsDrawDots) {
    const std::string burst = RandomBurst(20000, 11);
    for (Layout layout : {V, H}) {
        Geometry g;
        g.layout = layout;
        EXPECT_EQ(DrawPicture(burst, g), DrawDots(burst, LayoutName(layout))) << LayoutName(layout);
    }
}

TEST(DrawPicture, GeneralGeometryFillsTheRaster) {
    const Geometry g = Make(V, 300, 240, L, false, 0, 0);
    const std::string burst = RandomBurst(20000, 13);
    ExpectPixels(DrawPicture(burst, g), SurfaceWidth, SurfaceHeight, ModelPixels(g, burst, SurfaceWidth, SurfaceHeight),
                 "bands wrap at 300 columns; nothing past the edge");
}

// The words, as the option step and the tools give them.
TEST(GeometryText, DefaultsAndSwitchToTheGeneralDrawing) {
    std::string refusal;
    EXPECT_EQ(GeometryText().Resolve(refusal), Geometry{});
    GeometryText rows;
    rows.Give("POS", "ROWS");
    const auto g = rows.Resolve(refusal);
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->exact);
    EXPECT_EQ(g->bits, M);
    EXPECT_EQ(g->width, 300);
    GeometryText scaled;
    scaled.Give("SCALE", "1");
    EXPECT_EQ(scaled.Resolve(refusal)->width, 600) << "the default width fills the raster at the scale";
}

}  // namespace
