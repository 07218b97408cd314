// The PNG of a PixelBuffer decodes to the same pixels.
#include <gtest/gtest.h>

// The decoder is compiled into this test alone, from Debian's header.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <string>

#include "display/pixel_buffer.h"
#include "display/png.h"

namespace {

std::string Buffer(std::int32_t width, std::int32_t height) {
    std::string buffer(PixelBufferHeaderSize + BytesPerPixel * std::size_t(width) * std::size_t(height), '\0');
    StoreLE32(buffer.data(), std::uint32_t(width));
    StoreLE32(buffer.data() + 4, std::uint32_t(height));
    for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i)
        StoreLE32(buffer.data() + PixelBufferHeaderSize + 4 * i, std::uint32_t(0x00102030u + 0x010203u * i));
    return buffer;
}

TEST(PixelBufferToPng, DecodesToTheSameRedGreenBlue) {
    const std::string buffer = Buffer(5, 3);
    const std::string png = PixelBufferToPng(buffer);
    int width = 0, height = 0, channels = 0;
    unsigned char* rgb = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()), int(png.size()),
                                               &width, &height, &channels, 3);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    for (std::size_t i = 0; i < 15; ++i) {
        const std::uint32_t pixel = LoadLE32(buffer.data() + PixelBufferHeaderSize + 4 * i);  // 0x00RRGGBB
        EXPECT_EQ(rgb[3 * i + 0], (pixel >> 16) & 0xFF) << i;
        EXPECT_EQ(rgb[3 * i + 1], (pixel >> 8) & 0xFF) << i;
        EXPECT_EQ(rgb[3 * i + 2], pixel & 0xFF) << i;
    }
    stbi_image_free(rgb);
}

TEST(PixelBufferToPng, RefusesBuffersThatDoNotHoldTheirPixels) {
    std::string shortBuffer = Buffer(4, 4);
    shortBuffer.resize(shortBuffer.size() - 1);
    for (const std::string& buffer : {std::string(), std::string("\x01\x00\x00\x00", 4), shortBuffer, Buffer(0, 3)})
        EXPECT_TRUE(PixelBufferToPng(buffer).empty());
}

// Sizes the encoder cannot count are refused before it is called: a
// receipt of 576 dots and 2.55 million rows made it write past its buffer.
TEST(PixelBufferToPng, SizesTheEncoderCannotCountAreRefused) {
    struct Case {
        std::int64_t width, height;
        bool fits;
    } cases[] = {{576, 14563, true},   {1, 1, true},          {8192, 8192, true},  {576, 2550001, false},
                 {0, 10, false},       {10, 0, false},        {-1, 5, false},      {1 << 20, 100, false},
                 {65535, 1365, true},  {65535, 1366, false},  {1, 67108864, true}, {1, 67108865, false}};
    for (const Case& c : cases)
        EXPECT_EQ(PngSizeFits(c.width, c.height), c.fits) << c.width << " x " << c.height;
}

}  // namespace
