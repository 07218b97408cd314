// Grey and colour frame buffers, and the bytes around each line: a table of
// formats and framings. Each picture is packed here by a packer written from
// the formats' own layouts (not the program's table, not the sender), drawn
// by the program and compared pixel for pixel with the colours the panel
// shows, computed here too.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "display/geometry.h"
#include "picture/picture.h"
#include "display/pixel_buffer.h"
#include "format_packer.h"
#include "surface_fixture.h"
#include "words/geometry_words.h"

namespace {

// A picture of random values with the extremes in its corners.
std::vector<Value> RandomPicture(const PackedFormat& f, int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<Value> picture(std::size_t(width * height));
    for (Value& v : picture)
        for (std::size_t k = 0; k < f.channels.size(); ++k) v[k] = int(random() % (1u << f.channels[k]));
    for (std::size_t k = 0; k < f.channels.size(); ++k) {
        picture.front()[k] = 0;
        picture.back()[k] = (1 << f.channels[k]) - 1;
    }
    return picture;
}

struct Framing {
    const char* what;
    int head, tail, skip;
    bool invert;
    int scale;  // 0: as large as fits
};

struct Packed {
    std::string burst;
    std::vector<Placed> placed;  // row by row
    std::vector<std::uint64_t> framingBytes;  // after SKIP
};

Packed PackPicture(const PackedFormat& f, const std::vector<Value>& picture, int width, int height, const Framing& framing) {
    Packed packed;
    packed.burst.assign(std::size_t(framing.skip), '\x5A');
    for (int y = 0; y < height; ++y) {
        for (int k = 0; k < framing.head; ++k) {
            packed.framingBytes.push_back(packed.burst.size() - std::size_t(framing.skip));
            packed.burst += char(0xA5 + y);
        }
        const std::vector<Value> row(picture.begin() + y * width, picture.begin() + (y + 1) * width);
        packed.burst += PackRow(f.name, row, packed.burst.size() - std::size_t(framing.skip), packed.placed, true);
        for (int k = 0; k < framing.tail; ++k) {
            packed.framingBytes.push_back(packed.burst.size() - std::size_t(framing.skip));
            packed.burst += '\xFF';
        }
    }
    return packed;
}

std::optional<Geometry> Words(const std::vector<std::pair<const char*, std::string>>& words, std::string& refusal) {
    GeometryText text;
    for (const auto& [keyword, value] : words) text.Give(keyword, value);
    return text.Resolve(refusal);
}

std::uint32_t PixelOf(const std::string& buffer, std::int64_t width, std::int64_t x, std::int64_t y) {
    return LoadLE32(buffer.data() + PixelBufferHeaderSize + 4 * std::size_t(y * width + x)) & 0xFFFFFF;
}

// ---------------------------------------------------------------- the cases

const Framing Framings[] = {
    {"plain, as large as fits", 0, 0, 0, false, 0},
    {"a header, 2 bytes before and 1 after each row, inverted, SCALE=3", 2, 1, 3, true, 3},
};

TEST(PixelFormats, EveryFormatAndFramingDrawsThePackedPicture) {
    constexpr int W = 7, H = 5;  // odd: the 2- and 4-bit rows end in padding
    for (const PackedFormat& f : Formats())
        for (const Framing& framing : Framings) {
            SCOPED_TRACE(std::string(f.name) + ", " + framing.what);
            const std::vector<Value> picture = RandomPicture(f, W, H, unsigned(f.name[3] + framing.head));
            const Packed packed = PackPicture(f, picture, W, H, framing);
            std::string refusal;
            std::vector<std::pair<const char*, std::string>> words = {
                {"POS", "ROWS"}, {"PIXEL", f.name}, {"WIDTH", std::to_string(W)}};
            if (framing.head) words.push_back({"HEAD", std::to_string(framing.head)});
            if (framing.tail) words.push_back({"TAIL", std::to_string(framing.tail)});
            if (framing.skip) words.push_back({"SKIP", std::to_string(framing.skip)});
            if (framing.invert) words.push_back({"INVERT", "1"});
            if (framing.scale) words.push_back({"SCALE", std::to_string(framing.scale)});
            const auto g = Words(words, refusal);
            ASSERT_TRUE(g) << refusal;

            // One pixel a pixel.
            const std::string exact = ExactPicture(packed.burst, *g);
            ASSERT_EQ(ReadPixelBufferHeader(exact)->width, W);
            ASSERT_EQ(ReadPixelBufferHeader(exact)->height, H);
            int wrong = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const std::uint32_t want = Shown(f, picture[std::size_t(y * W + x)], framing.invert);
                    if (PixelOf(exact, W, x, y) != want && ++wrong <= 3)
                        ADD_FAILURE() << "exact pixel (" << x << ", " << y << ") is " << std::hex << PixelOf(exact, W, x, y)
                                      << ", want " << want;
                }

            // On the raster: each pixel a cell of the scale, background around.
            const int scale = framing.scale ? framing.scale : std::min(SurfaceWidth / W, SurfaceHeight / H);
            const std::string raster = DrawPicture(packed.burst, *g);
            for (int py = 0; py < SurfaceHeight; ++py)
                for (int px = 0; px < SurfaceWidth; ++px) {
                    const int x = px / scale, y = py / scale;
                    const std::uint32_t want =
                        x < W && y < H ? Shown(f, picture[std::size_t(y * W + x)], framing.invert) : BackgroundPixel;
                    if (PixelAt(raster, px, py) != want && ++wrong <= 3)
                        ADD_FAILURE() << "raster pixel (" << px << ", " << py << ") is " << std::hex
                                      << PixelAt(raster, px, py) << ", want " << want;
                }
            EXPECT_EQ(wrong, 0);

            // Still as pixel values, as the window paints a live frame: the
            // same raster and the same ink.
            const auto placed = PlacePictureDots(packed.burst, *g);
            ASSERT_TRUE(placed);
            EXPECT_EQ(PaintDots(*placed), raster);
            EXPECT_EQ(InkRows(*placed), RedrawPicture(packed.burst, *g, {}).inkRows);

            // The inverse rule names the bytes the packer put each pixel in,
            // and the bits of those bytes draw that pixel.
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const Placed& want = packed.placed[std::size_t(y * W + x)];
                    const auto place = PixelOfDot(*g, x, y);
                    ASSERT_TRUE(place);
                    EXPECT_EQ(place->byte, want.byte) << "pixel (" << x << ", " << y << ")";
                    EXPECT_EQ(place->shift, want.shift) << "pixel (" << x << ", " << y << ")";
                    const DotPoint dot = DotOfBit(*g, place->byte + std::uint64_t(place->bytes - 1), place->shift);
                    EXPECT_EQ(dot.x, x);
                    EXPECT_EQ(dot.y, y);
                }
            for (std::uint64_t byte : packed.framingBytes) EXPECT_EQ(DotOfBit(*g, byte, 0).x, -1) << "framing byte " << byte;
        }
}

// A grey or colour frame's values painted straight onto a window's rows:
// every pixel of the rows asked for is the picture's, whatever the rows held
// before, and nothing right of the width or below the rows is touched.
TEST(PixelFormats, ValuesPaintedOntoAWindowsRowsAreThePicture) {
    const struct {
        const char* pixel;
        int scale;
        std::int32_t width, rows;  // asked for, of the 600 x 480 raster
    } cases[] = {
        {"RGB565", 1, 600, 480}, {"RGB565", 2, 600, 480}, {"GRAY4", 3, 600, 480}, {"RGB888", 5, 600, 480},
        {"RGB565", 2, 333, 480},  // a narrower window cuts the picture
        {"GRAY8", 4, 600, 77},    // only the rows that changed
        {"RGB565", 1, 700, 999},  // more than the picture has: the picture's
    };
    std::mt19937 random(5);
    std::string burst(320 * 100 * 3, '\0');
    for (char& byte : burst) byte = char(random());
    const std::uint32_t marker = 0x00ABCDEF;
    const std::size_t across = 640, down = 500, pitch = across * BytesPerPixel;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pixel) + " scale " + std::to_string(c.scale) + ", " + std::to_string(c.width) +
                     " x " + std::to_string(c.rows));
        std::string refusal;
        const auto g = Words({{"POS", "ROWS"}, {"PIXEL", c.pixel}, {"WIDTH", "100"}, {"SCALE", std::to_string(c.scale)}},
                             refusal);
        ASSERT_TRUE(g) << refusal;
        const auto placed = PlacePictureDots(burst, *g);
        ASSERT_TRUE(placed);
        std::string window(pitch * down, '\0');
        for (std::size_t at = 0; at < window.size(); at += BytesPerPixel) StoreLE32(window.data() + at, marker);
        PaintDotsOnto(*placed, PixelRows{window.data(), pitch}, c.width, c.rows);
        const std::string picture = PaintDots(*placed);
        const std::int32_t width = std::min(c.width, SurfaceWidth), rows = std::min(c.rows, SurfaceHeight);
        int wrong = 0;
        for (std::size_t y = 0; y < down; ++y)
            for (std::size_t x = 0; x < across; ++x) {
                const bool painted = std::int32_t(x) < width && std::int32_t(y) < rows;
                const std::uint32_t want = painted ? PixelAt(picture, int(x), int(y)) : marker;
                wrong += (LoadLE32(window.data() + y * pitch + x * BytesPerPixel) & 0x00FFFFFFu) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Values the request spells out, by hand.
TEST(PixelFormats, ChannelsWidenByTheirTopBitsAndGreyLevelsBlend) {
    struct Case {
        const char* what;
        const char* format;
        std::string bytes;
        bool invert;
        std::uint32_t shown;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"5-bit red 0x1F is 0xFF", "RGB565", "\xF8\x00"s, false, 0xFF0000},
        {"5-bit red 0x10 is 0x84", "RGB565", "\x80\x00"s, false, 0x840000},
        {"the same, little-endian", "RGB565LE", "\x00\x80"s, false, 0x840000},
        {"6-bit green 0x20 is 0x82", "RGB565", "\x04\x00"s, false, 0x008200},
        {"BGR: the high bits are blue", "BGR565", "\x80\x00"s, false, 0x000084},
        {"RGB666 keeps the top 6 bits of each byte", "RGB666", "\xFF\x83\x00"s, false, 0xFF8200},
        {"white complemented is black", "RGB888", "\xFF\xFF\xFF"s, true, 0x000000},
        {"grey level 0 is the background", "GRAY4", "\x00"s, false, 0xFFFACD},
        {"the full level is the dot colour", "GRAY4", "\xF0"s, false, 0x0000FF},
        {"level 8 of 15, each channel rounded", "GRAY4", "\x80"s, false, 0x7775E8},
        {"GRAY4LE: the first pixel is the low nibble", "GRAY4LE", "\x08"s, false, 0x7775E8},
        {"inverted: the full level is the background", "GRAY2", "\xC0"s, true, 0xFFFACD},
        {"level 1 of 3", "GRAY2", "\x40"s, false, 0xAAA7DE},
    };
    for (const Case& c : cases) {
        std::string refusal;
        auto g = Words({{"POS", "ROWS"}, {"PIXEL", c.format}, {"WIDTH", "1"}}, refusal);
        ASSERT_TRUE(g) << refusal;
        g->invert = c.invert;
        const std::string exact = ExactPicture(c.bytes, *g);
        EXPECT_EQ(PixelOf(exact, 1, 0, 0), c.shown) << c.what;
    }
}

TEST(PixelFormats, PartRowsAndShortBursts) {
    std::string refusal;
    const auto g = Words({{"POS", "ROWS"}, {"PIXEL", "RGB565"}, {"WIDTH", "4"}, {"SCALE", "1"}}, refusal);
    ASSERT_TRUE(g);
    // A row and a half, and a byte: the half row's pixels are drawn, the
    // pixel the lone byte begins is not.
    const std::string burst = std::string(8, '\xFF') + std::string(5, '\x00');
    const std::string exact = ExactPicture(burst, *g);
    ASSERT_EQ(ReadPixelBufferHeader(exact)->height, 2);
    EXPECT_EQ(PixelOf(exact, 4, 3, 0), 0xFFFFFFu);
    EXPECT_EQ(PixelOf(exact, 4, 1, 1), 0x000000u);
    EXPECT_EQ(PixelOf(exact, 4, 2, 1), BackgroundPixel) << "a pixel of which one byte arrived";
    EXPECT_EQ(ReadPixelBufferHeader(ExactPicture("", *g))->height, 1) << "an empty burst is one blank row";
    EXPECT_EQ(DrawPicture("", *g), DrawPicture(std::string(1, '\x00'), *g));
}

// ------------------------------------------------------- MONO with framing

using Dots = std::vector<std::vector<bool>>;  // [y][x]

struct MonoCase {
    const char* what;
    std::vector<std::pair<const char*, std::string>> words;
    int width, height;
};

// The stream of a MONO picture as each layout's devices send it, with
// `head` bytes before and `tail` after each row or band (HORZ: a page),
// recording each dot's byte and bit.
std::string PackMono(const Geometry& g, const Dots& dots, std::map<std::pair<int, int>, Placed>& placed,
                     std::vector<std::uint64_t>& framing) {
    std::string out(std::size_t(g.skip), '\x33');
    const int width = int(dots[0].size()), height = int(dots.size());
    auto bit = [&](int k) { return g.bits == BitOrder::MsbFirst ? 7 - k : k; };
    auto put = [&](const std::vector<std::pair<int, int>>& strip) {  // 8 dots, first to last
        unsigned char byte = g.invert ? 0xFF : 0x00;
        for (int k = 0; k < 8; ++k) {
            const auto [x, y] = strip[std::size_t(k)];
            if (x >= width) continue;
            placed[{x, y}] = {out.size() - std::size_t(g.skip), bit(k)};
            if (dots[std::size_t(y)][std::size_t(x)]) byte ^= (unsigned char)(1u << bit(k));
        }
        out += char(byte);
    };
    auto frame = [&](int count, char fill) {
        for (int k = 0; k < count; ++k) {
            framing.push_back(out.size() - std::size_t(g.skip));
            out += fill;
        }
    };
    const int units = g.layout == Layout::Rows ? height : g.layout == Layout::Horizontal ? height / 8 : height / g.height;
    for (int unit = 0; unit < units; ++unit) {
        frame(g.head, '\xA5');
        if (g.layout == Layout::Rows) {
            for (int x = 0; x < width; x += 8) {
                std::vector<std::pair<int, int>> strip;
                for (int k = 0; k < 8; ++k) strip.push_back({x + k, unit});
                put(strip);
            }
        } else if (g.layout == Layout::Horizontal) {
            for (int x = 0; x < width; ++x) {
                std::vector<std::pair<int, int>> strip;
                for (int k = 0; k < 8; ++k) strip.push_back({x, unit * 8 + k});
                put(strip);
            }
        } else {
            for (int x = 0; x < width; ++x)
                for (int s = 0; s < g.height / 8; ++s) {
                    std::vector<std::pair<int, int>> strip;
                    for (int k = 0; k < 8; ++k) strip.push_back({x, unit * g.height + s * 8 + k});
                    put(strip);
                }
        }
        frame(g.tail, '\x7E');
    }
    return out;
}

TEST(PixelFormats, MonoBytesAroundEachLineAreNeverDrawn) {
    const MonoCase cases[] = {
        {"memory LCD: a mode byte, then per row an address byte, the data and a trailer",
         {{"POS", "ROWS"}, {"WIDTH", "20"}, {"BITS", "LSB"}, {"INVERT", "1"}, {"SCALE", "2"}, {"SKIP", "1"},
          {"HEAD", "1"}, {"TAIL", "1"}},
         20, 12},
        {"a page controller's bus: 3 command bytes before each page",
         {{"POS", "HORZ"}, {"WIDTH", "24"}, {"SCALE", "3"}, {"HEAD", "3"}}, 24, 32},
        {"columns in bands with bytes around each band", {{"POS", "VERT"}, {"HEIGHT", "16"}, {"WIDTH", "9"}, {"HEAD", "2"}, {"TAIL", "2"}},
         9, 48},
        {"MONO named, MSB first rows with a trailer", {{"POS", "ROWS"}, {"PIXEL", "MONO"}, {"WIDTH", "13"}, {"TAIL", "2"}}, 13, 7},
    };
    for (const MonoCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string refusal;
        const auto g = Words(c.words, refusal);
        ASSERT_TRUE(g) << refusal;
        std::mt19937 random(unsigned(c.width * c.height));
        Dots dots(std::size_t(c.height), std::vector<bool>(std::size_t(c.width)));
        for (auto& row : dots)
            for (std::size_t x = 0; x < row.size(); ++x) row[x] = random() & 1;
        std::map<std::pair<int, int>, Placed> placed;
        std::vector<std::uint64_t> framing;
        const std::string burst = PackMono(*g, dots, placed, framing);

        const std::string exact = ExactPicture(burst, *g);
        ASSERT_EQ(ReadPixelBufferHeader(exact)->width, c.width);
        ASSERT_EQ(ReadPixelBufferHeader(exact)->height, c.height);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const std::uint32_t want = dots[std::size_t(y)][std::size_t(x)] ? BluePixel : BackgroundPixel;
                if (PixelOf(exact, c.width, x, y) != want && ++wrong <= 3)
                    ADD_FAILURE() << "dot (" << x << ", " << y << ")";
                const auto place = BitOfDot(*g, x, y);
                const Placed& where = placed[std::pair{x, y}];
                ASSERT_TRUE(place);
                EXPECT_EQ(place->byte, where.byte) << "dot (" << x << ", " << y << ")";
                EXPECT_EQ(place->bit, where.shift) << "dot (" << x << ", " << y << ")";
            }
        EXPECT_EQ(wrong, 0);
        // The window: nothing but the picture's dots, at the scale.
        const DotCell cell = CellOf(*g);
        const std::string raster = DrawPicture(burst, *g);
        int stray = 0;
        for (int py = 0; py < SurfaceHeight; ++py)
            for (int px = 0; px < SurfaceWidth; ++px) {
                const int x = px / cell.pitchX, y = py / cell.pitchY;
                const bool dot = x < c.width && y < c.height && px % cell.pitchX < cell.width &&
                                 py % cell.pitchY < cell.height && dots[std::size_t(y)][std::size_t(x)];
                stray += PixelAt(raster, px, py) != (dot ? BluePixel : BackgroundPixel);
            }
        EXPECT_EQ(stray, 0) << "raster pixels that differ";
        for (std::uint64_t byte : framing) EXPECT_EQ(DotOfBit(*g, byte, 3).x, -1) << "framing byte " << byte;
        EXPECT_EQ(BurstBytesFor(*g, c.width, c.height) + std::uint64_t(g->tail), burst.size())
            << "the shortest burst ends with the last line's data";
    }
}

}  // namespace
