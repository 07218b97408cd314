// A camera's frames below the tools: the colours BT.601 spells out, frames
// cut short, the sample places against the byte-to-pixel rule's inverse,
// and the inspector. The conversions against ffmpeg are the tools' system
// test (tests/system/tools/camera_test.py).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/geometry.h"
#include "display/inspect.h"
#include "display/pixel_buffer.h"
#include "display/pixels.h"
#include "words/geometry_words.h"

namespace {

Geometry Camera(const std::vector<std::pair<const char*, const char*>>& words) {
    GeometryText text;
    text.Give("POS", "ROWS");
    for (const auto& [keyword, value] : words) text.Give(keyword, value);
    std::string refusal;
    const auto g = text.Resolve(refusal);
    EXPECT_TRUE(g.has_value()) << refusal;
    return g.value_or(Geometry{});
}

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += char(v);
    return s;
}

TEST(Camera, Bt601ColoursInBothRanges) {
    struct Case {
        std::uint8_t y, u, v;
        bool full;
        std::uint32_t shown;
    };
    const Case cases[] = {
        {16, 128, 128, false, 0x000000},  {235, 128, 128, false, 0xFFFFFF}, {0, 128, 128, false, 0x000000},
        {255, 128, 128, false, 0xFFFFFF}, {0, 128, 128, true, 0x000000},    {255, 128, 128, true, 0xFFFFFF},
        {126, 128, 128, true, 0x7E7E7E},
        // Limited red: Y 81, U 90, V 240 (BT.601's own figures).
        {81, 90, 240, false, 0xFF0000},
        // Full-range blue: Y 29, U 255, V 107.
        {29, 255, 107, true, 0x0000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.y) << " " << int(c.u) << " " << int(c.v) << (c.full ? " full" : ""));
        const std::uint32_t got = ShownYuv(c.y, c.u, c.v, c.full);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(int(got >> (8 * k) & 0xFF), int(c.shown >> (8 * k) & 0xFF), 1) << k;
        // And back: the sender's samples of the shown colour.
        const YuvSamples back = YuvOfColour(std::uint8_t(got >> 16), std::uint8_t(got >> 8), std::uint8_t(got), c.full);
        if (c.y >= 16 && c.y <= 235) {
            EXPECT_NEAR(back.y, c.y, 1);
        }
    }
}

// Every sample of every pixel lies where the rule's inverse puts it: the
// luma on the pixel itself, a colour sample on a pixel of those that share
// it (4:2:2: the one whose two bytes hold it; 4:2:0: the block's top-left);
// every byte of the frame is one sample.
TEST(Camera, SamplesLieWhereTheInverseSaysInEveryFormat) {
    for (const char* name : {"YUYV", "UYVY", "YVYU", "NV12", "NV21", "I420", "Y8", "BAYER_RGGB8", "BAYER_GBRG8"}) {
        for (const char* width : {"6", "7"}) {
            if (std::string(width) == "7" && RuleOf(*PixelFormatFromName(name)).frame == FrameKind::Yuv422) continue;
            SCOPED_TRACE(std::string(name) + " WIDTH=" + width);
            const Geometry g = Camera({{"PIXEL", name}, {"WIDTH", width}, {"HEIGHT", "8"}});
            const std::uint64_t frame = BurstBytesFor(g, g.width, g.height);
            std::vector<int> used(frame, 0);
            const FrameKind kind = RuleOf(g.pixel).frame;
            for (std::int64_t y = 0; y < g.height; ++y)
                for (std::int64_t x = 0; x < g.width; ++x) {
                    const CameraSamples s = *SamplesOfPixel(g, x, y);
                    ASSERT_LT(s.y, frame);
                    const DotPoint luma = DotOfBit(g, s.y, 0);
                    EXPECT_EQ(luma.x, x);
                    EXPECT_EQ(luma.y, y);
                    ++used[s.y];
                    if (kind != FrameKind::Yuv422 && kind != FrameKind::Yuv420) continue;
                    const std::int64_t down = kind == FrameKind::Yuv420 ? 2 : 1;
                    for (std::uint64_t c : {s.u, s.v}) {
                        ASSERT_LT(c, frame);
                        const DotPoint owner = DotOfBit(g, c, 0);
                        EXPECT_EQ(owner.x / 2, x / 2) << "colour sample " << c;
                        if (kind == FrameKind::Yuv420) {
                            EXPECT_EQ(owner.y, y / down * down);
                        }
                        if (x % 2 == 0 && y % down == 0) ++used[c];
                    }
                    EXPECT_NE(s.u, s.v);
                }
            for (std::uint64_t i = 0; i < frame; ++i) EXPECT_EQ(used[i], 1) << "byte " << i << " of " << frame;
        }
    }
}

// A planar frame's rows are drawn only once their colour has come; a
// packed frame's as its pairs arrive.
TEST(Camera, FramesCutShort) {
    const Geometry nv12 = Camera({{"PIXEL", "NV12"}, {"WIDTH", "4"}, {"HEIGHT", "8"}});
    const std::string whole(std::size_t(BurstBytesFor(nv12, 4, 8)), char(200));
    ASSERT_EQ(whole.size(), 4u * 8 + 4 * 4);
    struct Cut {
        std::size_t bytes;
        std::int64_t rows;
    };
    for (const Cut& cut : {Cut{0, 0}, Cut{31, 0}, Cut{32, 0}, Cut{35, 0}, Cut{36, 2}, Cut{43, 4}, Cut{48, 8}}) {
        SCOPED_TRACE(cut.bytes);
        EXPECT_EQ(DotRowsReached(nv12, cut.bytes), cut.rows);
        EXPECT_EQ(DecodePixels(whole.substr(0, cut.bytes), nv12, 4, 8).height, cut.rows);
    }
    const Geometry i420 = Camera({{"PIXEL", "I420"}, {"WIDTH", "4"}, {"HEIGHT", "8"}});
    // U plane (8 bytes) whole, V plane's first row: one pair of rows.
    EXPECT_EQ(DotRowsReached(i420, 32 + 8 + 2), 2);
    EXPECT_EQ(DotRowsReached(i420, 32 + 8 + 1), 0);

    // YUYV: a pair's colour is its last byte (V), so a pair cut before it
    // stays background.
    const Geometry yuyv = Camera({{"PIXEL", "YUYV"}, {"WIDTH", "4"}});
    const PixelImage image = DecodePixels(Bytes({235, 128, 235, 128, 235, 128, 235}), yuyv, 4, 1);
    ASSERT_EQ(image.height, 1);
    EXPECT_EQ(image.At(0, 0), 0xFFFFFFu);
    EXPECT_EQ(image.At(1, 0), 0xFFFFFFu);
    EXPECT_EQ(image.At(2, 0), ColourToPixel(BackgroundColour));
}

// The decoding of a row in pairs of pixels shows what each pixel's own
// samples give, in every YUV format, for a frame cut after any byte: pixel
// by pixel in reading order, up to the first whose samples have not all
// come, the rest background.
TEST(Camera, PairsDecodeAsEachPixelAloneWhereverTheFrameIsCut) {
    for (const char* name : {"YUYV", "UYVY", "YVYU", "NV12", "NV21", "I420", "Y8"}) {
        for (const char* width : {"6", "7"}) {
            if (std::string(width) == "7" && RuleOf(*PixelFormatFromName(name)).frame == FrameKind::Yuv422) continue;
            for (const char* range : {"LIMITED", "FULL"}) {
                SCOPED_TRACE(std::string(name) + " WIDTH=" + width + " RANGE=" + range);
                const Geometry g = Camera({{"PIXEL", name}, {"WIDTH", width}, {"HEIGHT", "8"}, {"RANGE", range}});
                const bool luma = RuleOf(g.pixel).frame == FrameKind::Luma;
                std::string whole(std::size_t(BurstBytesFor(g, g.width, g.height)), '\0');
                for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = char((i * 89 + 17) % 256);
                const auto at = [&](std::uint64_t k) { return std::uint8_t(whole[k]); };
                for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
                    const PixelImage image = DecodePixels(whole.substr(0, cut), g, g.width, g.height);
                    bool ended = false;
                    int wrong = 0;
                    for (std::int64_t y = 0; y < image.height; ++y)
                        for (std::int64_t x = 0; x < image.width; ++x) {
                            const CameraSamples c = *SamplesOfPixel(g, x, y);
                            ended = ended || c.y >= cut || (!luma && (c.u >= cut || c.v >= cut));
                            const std::uint32_t want =
                                ended ? ColourToPixel(BackgroundColour)
                                      : ShownYuv(at(c.y), luma ? 128 : at(c.u), luma ? 128 : at(c.v), g.fullRange);
                            wrong += image.At(x, y) != want;
                        }
                    EXPECT_EQ(wrong, 0) << "cut after " << cut << " bytes";
                }
            }
        }
    }
}

// A Bayer frame's edge pixels take what lies inside the frame, and HEAD
// bytes never count as neighbours.
TEST(Camera, BayerEdgesAndFraming) {
    // RGGB, 2 x 2: R 200 at (0,0), G 100 and 50, B 10.
    const Geometry rggb = Camera({{"PIXEL", "BAYER_RGGB8"}, {"WIDTH", "2"}});
    const PixelImage image = DecodePixels(Bytes({200, 100, 50, 10}), rggb, 2, 2);
    EXPECT_EQ(image.At(0, 0), 0xC84B0Au);  // G the mean of 100 and 50, B the corner's
    EXPECT_EQ(image.At(1, 0), 0xC8640Au);
    EXPECT_EQ(image.At(0, 1), 0xC8320Au);
    EXPECT_EQ(image.At(1, 1), 0xC84B0Au);
    const Geometry framed = Camera({{"PIXEL", "BAYER_RGGB8"}, {"WIDTH", "2"}, {"HEAD", "1"}, {"TAIL", "2"}});
    const PixelImage same = DecodePixels(Bytes({255, 200, 100, 255, 255, 255, 50, 10, 255, 255}), framed, 2, 2);
    EXPECT_EQ(same.pixels, image.pixels);
}

TEST(Camera, TheInspectorNamesThePixelsBytes) {
    const Geometry yuyv = Camera({{"PIXEL", "UYVY"}, {"WIDTH", "4"}, {"SCALE", "2"}});
    const std::string frame(8 * 2, char(128));
    // Pixel (3, 1) at SCALE=2: its bytes are 2 of row 1's 8, the second pair's.
    const auto place = ByteAtPixel(frame, yuyv, 3 * 2 + 1, 1 * 2);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->offset, 8u + 6);
    EXPECT_EQ(place->bytes, 2);
    const Geometry nv21 = Camera({{"PIXEL", "NV21"}, {"WIDTH", "4"}, {"HEIGHT", "8"}, {"SCALE", "1"}});
    const auto luma = ByteAtPixel(std::string(48, char(128)), nv21, 2, 5);
    ASSERT_TRUE(luma);
    EXPECT_EQ(luma->offset, 5u * 4 + 2);
    EXPECT_EQ(luma->bytes, 1);
}

}  // namespace
