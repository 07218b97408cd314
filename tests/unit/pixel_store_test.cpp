// The surface's pixel buffer rules: format, copy out, copy in with clipping,
// and buffers that must not be read past their end.
#include <gtest/gtest.h>

#include "display/pixel_store.h"
#include "surface_fixture.h"

namespace {

TEST(ColourToPixel, SwapsRedAndBlueAndClearsTheTopByte) {
    // Red and blue trade places while green stays: 0xAB123456 loses 0xAB, and 12 34 56 becomes 56
    // 34 12.
    EXPECT_EQ(ColourToPixel(0x00FF0000u), 0x000000FFu);
    EXPECT_EQ(ColourToPixel(0x00CDFAFFu), 0x00FFFACDu);
    EXPECT_EQ(ColourToPixel(0xAB123456u), 0x00563412u);
}

TEST_F(SurfaceTest, ClearedSurfaceReadsAsBackground) {
    ClearSurface(BackgroundColour);
    const std::string buffer = ReadPixelBuffer();
    // 8 header bytes and 600 * 480 pixels of 4 bytes: 8 + 1152000.
    ASSERT_EQ(buffer.size(), 1152008u);
    // The header is width then height, little-endian: 0x0258 is 600 and 0x01E0 is 480. The
    // explicit length is needed because the literal holds zero bytes.
    EXPECT_EQ(buffer.substr(0, 8), std::string("\x58\x02\x00\x00\xE0\x01\x00\x00", 8));
    // Only the three colour bytes are compared; the fourth byte of a pixel is left unchecked.
    // ASSERT stops at the first bad pixel instead of reporting up to 288000.
    for (std::size_t at = 8; at < buffer.size(); at += 4)
        ASSERT_EQ(buffer.substr(at, 3), "\xCD\xFA\xFF") << "pixel at byte " << at;
}

TEST_F(SurfaceTest, NewSurfaceShowsButtonFaceUntilCleared) {
    // There must be no ClearSurface before this read, since the test is about the pixels a surface
    // starts with.
    const std::string buffer = ReadPixelBuffer();
    ASSERT_EQ(buffer.size(), 1152008u);
    EXPECT_NE(PixelAt(buffer, 0, 0), BackgroundPixel);
    EXPECT_EQ(PixelAt(buffer, 0, 0), PixelAt(buffer, 599, 479));
}

TEST_F(SurfaceTest, ReadingChangesNothingAndWritingBackKeepsThePicture) {
    ClearSurface(BackgroundColour);
    std::string first = ReadPixelBuffer();
    // The lowest byte of pixel (10, 0): the background 0x00FFFACD becomes 0x00FFFA11, which the
    // last check expects.
    first[8 + 4 * 10] = '\x11';
    WritePixelBuffer(first);
    const std::string a = ReadPixelBuffer();
    const std::string b = ReadPixelBuffer();
    EXPECT_EQ(PixelAt(a, 10, 0), PixelAt(b, 10, 0));
    WritePixelBuffer(a);
    const std::string c = ReadPixelBuffer();
    // Steps of 7 and 3 sample the picture to keep the test quick. Column 10 is not a multiple of
    // 3, so the changed pixel gets its own check below.
    for (int y = 0; y < SurfaceHeight; y += 7)
        for (int x = 0; x < SurfaceWidth; x += 3) ASSERT_EQ(PixelAt(c, x, y), PixelAt(a, x, y));
    EXPECT_EQ(PixelAt(c, 10, 0), 0x00FFFA11u);
}

TEST_F(SurfaceTest, PixelBytesLandWhereTheFormatSays) {
    struct Case {
        std::size_t offset;
        const char* bytes;
        int x, y;
        std::uint32_t shows;
    };
    // A row is 600 * 4 = 2400 bytes, so offset 8 + 2400 is the first pixel of the second row, and
    // 1152004 is the last pixel of the buffer.
    const Case cases[] = {
        {8, "\xFF\x00\x00\x00", 0, 0, BluePixel},
        {8 + 2400, "\xFF\x00\x00\x00", 0, 1, BluePixel},
        {8 + 4 * 599, "\xFF\x00\x00\x00", 599, 0, BluePixel},
        {8, "\x00\x00\xFF\x00", 0, 0, 0x00FF0000u},  // a colour written unconverted shows red
        {1152004, "\xFF\x00\x00\x00", 599, 479, BluePixel},
    };
    for (const Case& c : cases) {
        ClearSurface(BackgroundColour);
        std::string buffer = ReadPixelBuffer();
        // The length 4 is given because the bytes contain zeros, at which a plain C string would
        // end.
        buffer.replace(c.offset, 4, std::string(c.bytes, 4));
        WritePixelBuffer(buffer);
        const std::string after = ReadPixelBuffer();
        EXPECT_EQ(PixelAt(after, c.x, c.y), c.shows) << "offset " << c.offset;
        // The neighbour wraps within the row, so for x = 599 it is column 0 and stays on the
        // surface.
        EXPECT_EQ(PixelAt(after, (c.x + 1) % 600, c.y), BackgroundPixel) << "only one pixel changes";
    }
}

// Width and height must not be negative here, as the size is computed from them; tests that want a
// lying header overwrite it afterwards. 0 x 0 gives the bare 8-byte header.
std::string SolidBuffer(std::int32_t width, std::int32_t height, std::uint32_t pixel) {
    std::string buffer(8 + 4 * std::size_t(width) * std::size_t(height), '\0');
    StoreLE32(buffer.data(), std::uint32_t(width));
    StoreLE32(buffer.data() + 4, std::uint32_t(height));
    for (std::size_t at = 8; at < buffer.size(); at += 4) StoreLE32(buffer.data() + at, pixel);
    return buffer;
}

TEST_F(SurfaceTest, SmallerBufferChangesOnlyItsRectangle) {
    ClearSurface(BackgroundColour);
    const std::string small = SolidBuffer(300, 240, BluePixel);
    ASSERT_EQ(small.size(), 288008u);
    WritePixelBuffer(small);
    const std::string after = ReadPixelBuffer();
    // The checks sit on both sides of each edge: 299 and 239 are the last column and row copied,
    // 300 and 240 the first ones left alone.
    EXPECT_EQ(PixelAt(after, 0, 0), BluePixel);
    EXPECT_EQ(PixelAt(after, 299, 239), BluePixel);
    EXPECT_EQ(PixelAt(after, 300, 0), BackgroundPixel);
    EXPECT_EQ(PixelAt(after, 0, 240), BackgroundPixel);
    EXPECT_EQ(PixelAt(after, 599, 479), BackgroundPixel);
}

TEST_F(SurfaceTest, LargerBufferIsClippedToTheSurface) {
    ClearSurface(BackgroundColour);
    std::string big = SolidBuffer(700, 500, BluePixel);
    // Mark the buffer pixel that must land on the surface's last pixel.
    StoreLE32(big.data() + 8 + 4 * (479 * 700 + 599), 0x00123456u);
    // The marked pixel is number 479 * 700 + 599 = 335899 of the buffer. Stepping rows by the
    // surface's 600 would fetch number 287999 instead, which is plain blue.
    WritePixelBuffer(big);
    const std::string after = ReadPixelBuffer();
    ASSERT_EQ(after.size(), 1152008u) << "the surface keeps its size";
    EXPECT_EQ(PixelAt(after, 0, 0), BluePixel);
    EXPECT_EQ(PixelAt(after, 599, 479), 0x00123456u) << "rows keep the buffer's own stride";
}

TEST_F(SurfaceTest, BuffersThatCannotBeReadWholeChangeNothing) {
    struct Case {
        const char* why;
        std::string buffer;
    };
    std::string shortRows = SolidBuffer(600, 480, BluePixel);
    shortRows.resize(shortRows.size() - 1);
    // These 24 bytes declare a product that wraps in 32 bits: 0x7FFFFFFF squared leaves 1, so 8 +
    // 4 * 1 = 12 would seem to fit. The size check must therefore not be done in 32-bit
    // arithmetic.
    std::string hugeHeader = SolidBuffer(2, 2, BluePixel);
    StoreLE32(hugeHeader.data(), 0x7FFFFFFF);
    StoreLE32(hugeHeader.data() + 4, 0x7FFFFFFF);
    const Case cases[] = {
        {"empty, as a failed copy-out gives", ""},
        {"shorter than a header", std::string("\x58\x02\x00", 3)},
        {"0 x 0 header", SolidBuffer(0, 0, BluePixel)},
        {"negative width", [] { std::string b = SolidBuffer(1, 1, BluePixel); StoreLE32(b.data(), 0xFFFFFFFFu); return b; }()},
        {"one byte shorter than declared", shortRows},
        {"header far larger than the bytes", hugeHeader},
    };
    for (const Case& c : cases) {
        // Clearing for each case keeps a wrong write in one from showing up in the next. The cases
        // that carry pixels carry blue ones, so a partial copy from the start would show at (0,
        // 0).
        ClearSurface(BackgroundColour);
        WritePixelBuffer(c.buffer);
        const std::string after = ReadPixelBuffer();
        EXPECT_EQ(PixelAt(after, 0, 0), BackgroundPixel) << c.why;
        EXPECT_EQ(PixelAt(after, 599, 479), BackgroundPixel) << c.why;
    }
}

TEST(NoSurface, OperationsDoNothing) {
    // A plain TEST without the fixture, and any surface left over is destroyed first, so the calls
    // below run with none. The read answers with an empty string, the same input the write refuses
    // in the test above.
    DestroyCurrentSurface();
    ClearSurface(BackgroundColour);
    WritePixelBuffer(SolidBuffer(1, 1, BluePixel));
    EXPECT_EQ(ReadPixelBuffer(), "");
}

}  // namespace
