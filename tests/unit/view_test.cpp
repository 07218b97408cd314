// The window as an instrument, below the window: a view of a picture on the
// raster (crop and whole-pixel zoom), the view's steps from keys, the wheel
// and a drag, the history's bounds, and the inspector's inverse of the
// drawing checked against the drawing itself.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>
#include <string>

#include "display/inspect.h"
#include "display/painter.h"
#include "picture/picture.h"
#include "display/viewport.h"
#include "run/history.h"
#include "run/view.h"
#include "surface_fixture.h"
#include "words/geometry_words.h"

namespace {

// A picture whose every pixel tells where it is: 0x00XXYY in its low bytes.
std::string CoordinatePicture(std::int32_t width, std::int32_t height) {
    std::string picture = BlankPixelBuffer(width, height, 0);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            StoreLE32(picture.data() + 8 + 4 * (std::size_t(y) * std::size_t(width) + std::size_t(x)),
                      std::uint32_t((x & 0xFF) << 8 | (y & 0xFF)));
    return picture;
}

std::uint32_t At(const std::string& buffer, std::int32_t width, std::int32_t x, std::int32_t y) {
    return LoadLE32(buffer.data() + 8 + 4 * (std::size_t(y) * std::size_t(width) + std::size_t(x))) & 0xFFFFFF;
}

TEST(ViewOf, CropsAndZoomsInWholePixelsWithBackgroundBeyondThePicture) {
    const std::string picture = CoordinatePicture(40, 30);
    struct Case {
        const char* what;
        ViewPlace place;
        int x, y;            // a raster pixel
        std::uint32_t want;  // what it shows
    };
    const std::uint32_t background = ColourToPixel(BackgroundColour);
    const Case cases[] = {
        {"as drawn", {0, 0, 1}, 7, 5, 0x0705},
        {"moved", {10, 20, 1}, 7, 5, 0x1119},
        {"zoom 4: four raster pixels a picture pixel", {0, 0, 4}, 7, 5, 0x0101},
        {"zoom 4, moved", {10, 20, 4}, 8, 4, 0x0C15},
        {"right of the picture", {0, 0, 1}, 40, 5, background},
        {"below the picture", {0, 0, 1}, 5, 30, background},
        {"zoom 3 at the picture's last pixel", {0, 0, 3}, 119, 89, 0x271D},
        {"zoom 3 past it", {0, 0, 3}, 120, 89, background},
    };
    for (const Case& c : cases) {
        const std::string view = ViewOf(picture, c.place, 200, 100);
        ASSERT_EQ(view.size(), 8u + 200 * 100 * 4) << c.what;
        EXPECT_EQ(At(view, 200, c.x, c.y), c.want) << c.what;
    }
}

// A page kept in bands of rows shows as the same picture drawn at once,
// across the bands' edges, zoomed, moved and past its ends.
TEST(ViewOf, APictureInBandsShowsAsThePictureDrawnAtOnce) {
    const std::string whole = CoordinatePicture(40, 30);
    PictureBands bands;
    bands.width = 40;
    for (const int rows : {7, 1, 10, 12}) {
        std::string band = BlankPixelBuffer(40, rows, 0);
        band.replace(8, std::string::npos, whole, 8 + std::size_t(bands.height) * 40 * 4, std::size_t(rows) * 40 * 4);
        bands.bands.push_back(std::make_shared<const std::string>(band));
        bands.height += rows;
    }
    const ViewPlace places[] = {{0, 0, 1}, {10, 5, 1}, {0, 6, 4}, {3, 17, 3}, {-5, -3, 2}, {0, 25, 1}, {39, 29, 16}};
    for (const ViewPlace& place : places)
        EXPECT_TRUE(ViewOf(bands, place, 200, 100) == ViewOf(whole, place, 200, 100))
            << place.left << ", " << place.top << " at zoom " << place.zoom;
}

constexpr std::int64_t RasterW = 600, RasterH = 480;

TEST(ViewSteps, ZoomKeepsThePixelUnderThePointerAndStaysOnThePicture) {
    View view;
    view.pointer = RasterPoint{300, 200};
    const RasterPoint held = PicturePixel(view, *view.pointer);
    EXPECT_TRUE(ApplyViewKey(view, ViewKey::ZoomIn, RasterW, RasterH));
    EXPECT_EQ(view.zoom, 2);
    EXPECT_EQ(PicturePixel(view, *view.pointer).x, held.x);
    EXPECT_EQ(PicturePixel(view, *view.pointer).y, held.y);
    for (int i = 0; i < 20; ++i) ApplyViewKey(view, ViewKey::ZoomIn, RasterW, RasterH);
    EXPECT_EQ(view.zoom, 16) << "the last step";
    // Near the corner the view is kept on the picture.
    view.pointer = RasterPoint{0, 0};
    ApplyViewKey(view, ViewKey::AsDrawn, RasterW, RasterH);
    EXPECT_EQ(view.zoom, 1);
    ApplyWheel(view, 3, true, RasterPoint{599, 479}, RasterW, RasterH);
    EXPECT_EQ(view.zoom, 4) << "one step a notch";
    EXPECT_EQ(view.left, RasterW - RasterW / 4);
    EXPECT_EQ(view.top, RasterH - RasterH / 4);
    EXPECT_FALSE(ApplyViewKey(view, ViewKey::Right, RasterW, RasterH)) << "already at the right edge";
    EXPECT_TRUE(ApplyViewKey(view, ViewKey::Left, RasterW, RasterH));
    EXPECT_EQ(view.left, RasterW - RasterW / 4 - 32 / 4);
}

TEST(ViewSteps, ATallPictureFollowsItsNewestRowsUntilScrolledAwayAndEndFollowsAgain) {
    View view;
    const std::int64_t tall = 3000;
    EXPECT_EQ(PlaceView(view, 576, tall).top, tall - RasterH) << "untouched: the newest rows";
    EXPECT_EQ(PlaceView(view, 576, 4000).top, 4000 - RasterH) << "and it follows as the page grows";
    EXPECT_TRUE(ApplyWheel(view, 2, false, RasterPoint{10, 10}, 576, 4000));
    EXPECT_EQ(view.top, 4000 - RasterH - 2 * 48);
    EXPECT_EQ(PlaceView(view, 576, 5000).top, 4000 - RasterH - 2 * 48) << "scrolled away: it stays";
    ApplyViewKey(view, ViewKey::Top, 576, 5000);
    EXPECT_EQ(view.top, 0);
    ApplyViewKey(view, ViewKey::PageDown, 576, 5000);
    EXPECT_EQ(view.top, RasterH);
    ApplyViewKey(view, ViewKey::End, 576, 5000);
    EXPECT_EQ(PlaceView(view, 576, 6000).top, 6000 - RasterH) << "End follows again";
    EXPECT_EQ(PlaceView(view, 576, 100).top, 0) << "a short picture stands at its top";
}

TEST(ViewSteps, ADragPansAZoomedPictureWithThePointer) {
    View view;
    view.zoom = 4;
    view.left = 100;
    view.top = 100;
    view.followsEnd = false;
    ApplyPointer(view, PointerAction::Press, RasterPoint{200, 200}, RasterW, RasterH);
    EXPECT_TRUE(ApplyPointer(view, PointerAction::Move, RasterPoint{160, 240}, RasterW, RasterH));
    EXPECT_EQ(view.left, 110);
    EXPECT_EQ(view.top, 90);
    ApplyPointer(view, PointerAction::Release, RasterPoint{160, 240}, RasterW, RasterH);
    EXPECT_FALSE(ApplyPointer(view, PointerAction::Move, RasterPoint{0, 0}, RasterW, RasterH))
        << "a pointer without a press moves nothing";
}

TEST(History, KeepsTheLast100AndAt64MiB) {
    History history;
    for (int i = 0; i < 150; ++i) history.Add({std::string(1, char(i)), {}});
    EXPECT_EQ(history.Size(), 100u);
    EXPECT_EQ(history.At(0).bytes, std::string(1, char(50))) << "the oldest went";
    History big;
    const std::string megabytes(20u * 1024 * 1024, 'x');
    std::size_t dropped = 0;
    for (int i = 0; i < 4; ++i) dropped += big.Add({megabytes, {}});
    EXPECT_EQ(big.Size(), 3u);
    EXPECT_EQ(dropped, 1u);
    EXPECT_LE(big.BytesKept(), HistoryBytes);
    EXPECT_EQ(big.Add({std::string(HistoryBytes + 1, 'y'), {}}), 3u);
    EXPECT_EQ(big.Size(), 1u) << "the newest stays, even alone past the bound";
}

// Pages one after another share the bands that did not change: a band is
// counted once, and stays counted while a page that holds it is kept.
TEST(History, CountsABandThatPagesShareOnce) {
    constexpr std::size_t MiB = 1024 * 1024;
    const Picture shared = std::make_shared<const std::string>(40 * MiB, 'x');
    const auto page = [&] {
        PictureBands bands;
        bands.bands = {shared, std::make_shared<const std::string>(10 * MiB, 'y')};
        return bands;
    };
    History history;
    history.Add({"a", page()});
    history.Add({"b", page()});
    EXPECT_EQ(history.Size(), 2u);
    EXPECT_EQ(history.BytesKept(), 60 * MiB + 2);
    EXPECT_EQ(history.Add({"c", page()}), 1u) << "70 MiB: the oldest goes";
    EXPECT_EQ(history.Size(), 2u);
    EXPECT_EQ(history.BytesKept(), 60 * MiB + 2) << "the shared band is still held";
}

// The inspector against the drawing: every dot pixel of a picture names a
// byte whose bit is set, and every other pixel of a dot cell one whose bit
// is clear, in every layout.
TEST(Inspector, NamesTheByteAndBitThatDrewEachPixel) {
    std::mt19937 random(17);
    auto burst = [&](std::size_t size) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = char(random() & 0xFF);
        return bytes;
    };
    struct Case {
        const char* words;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"POS=VERT", 20000},  // columns past 299 overlap the first ones one pixel lower
        {"POS=HORZ", 5000},
        {"POS=ROWS WIDTH=250 SKIP=3", 8000},
        {"POS=HORZ WIDTH=128 SCALE=4 INVERT=1", 1024},
        {"POS=VERT HEIGHT=24 BITS=MSB SCALE=2", 3000},
    };
    for (const Case& c : cases) {
        GeometryText text;
        std::string words = c.words;
        for (std::size_t at = 0; at < words.size();) {
            const std::size_t end = std::min(words.find(' ', at), words.size());
            const std::string word = words.substr(at, end - at);
            text.Give(word.substr(0, word.find('=')), word.substr(word.find('=') + 1));
            at = end + 1;
        }
        std::string refusal;
        const Geometry g = *text.Resolve(refusal);
        const std::string bytes = burst(c.bytes);
        const std::string picture = DrawPicture(bytes, g);
        int wrong = 0, named = 0;
        for (int y = 0; y < SurfaceHeight; ++y)
            for (int x = 0; x < SurfaceWidth; ++x) {
                const bool blue = PixelAt(picture, x, y) == BluePixel;
                const auto found = ByteAtPixel(bytes, g, x, y);
                if (!found) {
                    wrong += blue;  // a dot no byte drew
                    continue;
                }
                ++named;
                ASSERT_LT(found->offset, bytes.size());
                const bool set = (static_cast<unsigned char>(bytes[found->offset]) >> found->bit & 1) != 0;
                wrong += blue != (set != g.invert);
            }
        EXPECT_EQ(wrong, 0) << c.words;
        EXPECT_GT(named, 1000) << c.words;
    }
}

// A grey or colour picture: every pixel of it names the bytes whose value
// shows its colour (decoded here, by the formats' layouts), nothing past
// the picture or the burst.
TEST(Inspector, NamesTheBytesOfEachGreyOrColourPixel) {
    struct Case {
        const char* format;
        std::vector<std::pair<const char*, const char*>> words;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"RGB565", {{"PIXEL", "RGB565"}, {"WIDTH", "40"}, {"HEAD", "2"}, {"SKIP", "1"}}, 1 + 29 * 82 + 41},
        {"GRAY4", {{"PIXEL", "GRAY4"}, {"WIDTH", "7"}, {"SCALE", "9"}, {"TAIL", "1"}}, 5 * 5},
    };
    std::mt19937 random(23);
    for (const Case& c : cases) {
        GeometryText text;
        text.Give("POS", "ROWS");
        for (const auto& [keyword, value] : c.words) text.Give(keyword, value);
        std::string refusal;
        const Geometry g = *text.Resolve(refusal);
        std::string bytes(c.bytes, '\0');
        for (char& byte : bytes) byte = char(random() & 0xFF);
        const std::string picture = DrawPicture(bytes, g);
        int wrong = 0, named = 0;
        for (int y = 0; y < SurfaceHeight; ++y)
            for (int x = 0; x < SurfaceWidth; ++x) {
                const auto found = ByteAtPixel(bytes, g, x, y);
                if (!found) {
                    wrong += PixelAt(picture, x, y) != BackgroundPixel;  // a pixel no bytes hold
                    continue;
                }
                ++named;
                ASSERT_LE(found->offset + std::uint64_t(found->bytes), bytes.size());
                const auto* at = reinterpret_cast<const unsigned char*>(bytes.data()) + found->offset;
                std::uint32_t shown = 0;
                if (std::string(c.format) == "RGB565") {
                    ASSERT_EQ(found->bytes, 2);
                    const unsigned v = at[0] << 8 | at[1], r = v >> 11, g6 = v >> 5 & 63, b = v & 31;
                    shown = (r << 3 | r >> 2) << 16 | (g6 << 2 | g6 >> 4) << 8 | (b << 3 | b >> 2);
                } else {
                    ASSERT_EQ(found->bits, 4);
                    const unsigned level = at[0] >> found->bit & 15;  // of 15: background to the dot colour
                    shown = ColourToPixel(level == 0 ? BackgroundColour : level == 15 ? DotColour : 0);
                    if (shown == 0) continue;  // a level between: its blend is the drawing's tests' to check
                }
                wrong += PixelAt(picture, x, y) != shown;
            }
        EXPECT_EQ(wrong, 0) << c.format;
        EXPECT_GT(named, 1000) << c.format;
    }
}

TEST(Inspector, NamesNothingBetweenDotsOrPastTheBurst) {
    Geometry vertical;  // the original drawing
    const std::string one(1, '\x01');
    EXPECT_TRUE(ByteAtPixel(one, vertical, 0, 0));
    EXPECT_FALSE(ByteAtPixel(one, vertical, 0, 2)) << "the gap under a dot row";
    EXPECT_FALSE(ByteAtPixel(one, vertical, 2, 0)) << "the next column's byte is not there";
    EXPECT_EQ(ByteAtPixel(one, vertical, 1, 29)->bit, 7);
}

}  // namespace
