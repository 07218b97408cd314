// The GDI pixel store: the 32-bit top-down buffer format, where written
// pixels land, and which buffers leave the store alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using namespace std::string_literals;

#include "display/pixel_buffer.h"
#include "display/surface.h"

namespace {

std::string PixelBytes(std::uint32_t pixel) {
    std::string bytes(4, '\0');
    StoreLE32(bytes.data(), pixel);
    return bytes;
}

// Blue, green, red of pixel (x, y) of a buffer; the reserved byte is not compared.
std::string Rgb(const std::string& buffer, std::int32_t width, int x, int y) {
    return buffer.substr(PixelBufferHeaderSize + 4 * (std::size_t(y) * width + x), 3);
}

class GdiSurface : public ::testing::Test {
protected:
    void SetUp() override {
        CreateMemorySurface(SurfaceWidth, SurfaceHeight);
        ClearSurface(BackgroundColour);
    }
    void TearDown() override { DestroyCurrentSurface(); }

    const std::string background = PixelBytes(ColourToPixel(BackgroundColour)).substr(0, 3);
};

TEST_F(GdiSurface, ReadsOutAsTopDown32BitPixels) {
    const std::string buffer = ReadPixelBuffer();
    ASSERT_EQ(buffer.size(), 1152008u);
    EXPECT_EQ(buffer.substr(0, 8), std::string("\x58\x02\x00\x00\xE0\x01\x00\x00", 8));
    for (int y : {0, 1, 239, 479})
        for (int x : {0, 1, 300, 599}) EXPECT_EQ(Rgb(buffer, SurfaceWidth, x, y), "\xCD\xFA\xFF") << x << "," << y;
    EXPECT_EQ(ReadPixelBuffer(), buffer) << "reading changed the store";
}

struct Placement {
    std::size_t offset;
    int x, y;
};

TEST_F(GdiSurface, WrittenPixelsLandWhereTheFormatSays) {
    const Placement places[] = {{8, 0, 0}, {8 + 2400, 0, 1}, {8 + 4 * 599, 599, 0}, {8 + 2400 * 479 + 4 * 599, 599, 479}};
    const std::string blue = PixelBytes(ColourToPixel(DotColour));
    const std::string red("\x00\x00\xFF\x00", 4);
    for (const auto& place : places) {
        for (const std::string& colour : {blue, red}) {
            std::string buffer = ReadPixelBuffer();
            buffer.replace(place.offset, 4, colour);
            WritePixelBuffer(buffer);
            const std::string after = ReadPixelBuffer();
            EXPECT_EQ(Rgb(after, SurfaceWidth, place.x, place.y), colour.substr(0, 3)) << place.offset;
            EXPECT_EQ(after.substr(8, 12), buffer.substr(8, 12));
        }
        ClearSurface(BackgroundColour);
    }
}

TEST_F(GdiSurface, ASmallerBufferChangesOnlyItsTopLeftRectangle) {
    const std::string blue = PixelBytes(ColourToPixel(DotColour));
    std::string buffer(8, '\0');
    StoreLE32(buffer.data(), 300);
    StoreLE32(buffer.data() + 4, 240);
    for (int i = 0; i < 300 * 240; ++i) buffer += blue;
    WritePixelBuffer(buffer);
    const std::string after = ReadPixelBuffer();
    EXPECT_EQ(Rgb(after, SurfaceWidth, 0, 0), "\xFF\x00\x00"s);
    EXPECT_EQ(Rgb(after, SurfaceWidth, 299, 239), "\xFF\x00\x00"s);
    EXPECT_EQ(Rgb(after, SurfaceWidth, 300, 0), background);
    EXPECT_EQ(Rgb(after, SurfaceWidth, 0, 240), background);
    EXPECT_EQ(Rgb(after, SurfaceWidth, 599, 479), background);
}

TEST_F(GdiSurface, BuffersWithoutTheirPixelsLeaveTheStoreAlone) {
    std::string full = ReadPixelBuffer();
    full.replace(8, 4, PixelBytes(ColourToPixel(DotColour)));
    std::string header00(8, '\0');
    const std::string cases[] = {
        "",                                     // what a failed read gives
        "\x58\x02",                             // shorter than a header
        header00,                               // 0 x 0
        full.substr(0, full.size() - 1),        // one byte short of its header's size
    };
    const std::string before = ReadPixelBuffer();
    for (const auto& buffer : cases) {
        WritePixelBuffer(buffer);
        EXPECT_EQ(ReadPixelBuffer(), before) << "buffer of " << buffer.size() << " bytes";
    }
}

TEST_F(GdiSurface, ClearFillsWithTheColourInPixelOrder) {
    ClearSurface(0x00332211);  // red 0x11, green 0x22, blue 0x33
    EXPECT_EQ(Rgb(ReadPixelBuffer(), SurfaceWidth, 123, 456), "\x33\x22\x11");
}

TEST(GdiSurfaceLifetime, WithoutASurfaceNothingHappens) {
    DestroyCurrentSurface();
    EXPECT_EQ(ReadPixelBuffer(), "");
    ClearSurface(BackgroundColour);
    WritePixelBuffer(std::string(16, '\x01'));
    EXPECT_EQ(ReadPixelBuffer(), "");
}

TEST(GdiSurfaceLifetime, ANewSurfaceShowsTheButtonFace) {
    CreateMemorySurface(4, 2);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const std::string buffer = ReadPixelBuffer();
    DestroyCurrentSurface();
    ASSERT_EQ(buffer.size(), 8u + 4 * 4 * 2);
    EXPECT_EQ(Rgb(buffer, 4, 3, 1), PixelBytes(ColourToPixel(face)).substr(0, 3));
}

}  // namespace
