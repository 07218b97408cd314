// Picture files to dots: PBM parsing, PNG through stb_image, dark pixels as
// dots, and the scaling of pictures larger than the raster.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "picture_file.h"

namespace {

// "#." rows as a picture: '#' is a dot.
std::string DotRows(const DotPicture& picture) {
    std::string rows;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) rows += picture.At(x, y) ? '#' : '.';
        rows += '\n';
    }
    return rows;
}

// Both outcomes fold into one string, so a test can compare a picture or an error text with the
// same call. The "error: " prefix cannot be taken for rows, which hold '#', '.' and line ends.
std::string DecodedRows(const std::string& bytes) {
    const PictureResult result = DecodePicture(bytes);
    if (!result.picture) return "error: " + result.error;
    return DotRows(*result.picture);
}

// A PNG of grey + alpha pixels, made with stb_image_write.
std::string Png(int width, int height, const std::vector<unsigned char>& greyAlpha) {
    std::string png;
    // The lambda captures nothing, so it converts to the plain function pointer stb_image_write
    // takes; the target string travels through context. Appending keeps the bytes whole whether
    // they come in one call or several.
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), std::size_t(size));
    };
    // Two components a pixel make the row stride width * 2, so greyAlpha must hold 2 * width *
    // height bytes.
    stbi_write_png_to_func(append, &png, width, height, 2, greyAlpha.data(), width * 2);
    return png;
}

TEST(PictureFile, ReadsPbm) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string rows;
    };
    // In P4 the high bit is the leftmost pixel and 1 is a dot: 0xA0 is 1010 0000, whose first
    // three bits give "#.#". Width 10 takes its last two pixels from the top of the second byte,
    // 0x40, giving ".#".
    const Case cases[] = {
        {"P1 with a comment and digits run together", "P1\n# a comment\n3 2\n101\n010\n", "#.#\n.#.\n"},
        {"P1 with blanks between digits", "P1 2 2 1 0  0\t1", "#.\n.#\n"},
        {"P4, one byte per row", std::string("P4\n3 2\n") + "\xA0" + "\x40", "#.#\n.#.\n"},
        {"P4, width 10 pads each row to 2 bytes", std::string("P4 10 1\n") + "\x80\x40", "#........#\n"},
        {"P4 bytes that look like blanks are pixels", std::string("P4\n8 1\n") + "\x0A", "....#.#.\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodedRows(c.bytes), c.rows) << c.what;
}

TEST(PictureFile, RefusesBrokenPbm) {
    // A P4 row of 9 pixels takes 2 bytes, so two rows need 4 and the three given are refused.
    const std::string cases[] = {
        "P1\n3 2\n101\n01",                  // one pixel short
        "P1\n2 1\n1 2",                      // not a bit
        std::string("P4\n9 2\n") + "\xFF\xFF\xFF",  // needs 4 bytes
        "P1\n0 2\n",                         // no width
        "P1\nx 2\n",
        "P4\n100000 100000\n",               // absurd size
    };
    // rfind with position 0 can match only at the start, which makes it a prefix test; the rest of
    // the message is free to change.
    for (const std::string& bytes : cases) EXPECT_EQ(DecodedRows(bytes).rfind("error: PBM", 0), 0u) << bytes;
}

TEST(PictureFile, DarkPngPixelsAreDots) {
    // Grey levels around the middle, and a black pixel made transparent,
    // which shows the white behind it.
    const std::vector<unsigned char> pixels = {0, 255, 127, 255, 128, 255, 255, 255, 0, 0, 60, 255};
    // 127 is a dot and 128 is not, which pins the threshold between them.
    EXPECT_EQ(DecodedRows(Png(3, 2, pixels)), "##.\n..#\n");
}

TEST(PictureFile, RefusesWhatIsNoPicture) {
    const std::string rows = DecodedRows("hello, this is text");
    EXPECT_EQ(rows.rfind("error: not a PNG or PBM picture", 0), 0u) << rows;
}

TEST(PictureFile, ScalesDownOnlyWhatIsLargerThanTheRaster) {
    struct Case {
        int width, height;
        int fittedWidth, fittedHeight;
    };
    // One factor serves both sides: 400 x 100 shrinks by 3/4 to 300 x 75, and 100 x 480 by 1/4 to
    // 25 x 120. A side that would round to nothing stays 1, as in 3000 x 1.
    const Case cases[] = {
        {300, 120, 300, 120}, {5, 3, 5, 3},     {600, 240, 300, 120}, {400, 100, 300, 75},
        {100, 480, 25, 120},  {301, 1, 300, 1}, {3000, 1, 300, 1},    {1, 1000, 1, 120},
    };
    for (const Case& c : cases) {
        GreyImage image{c.width, c.height, std::vector<std::uint8_t>(std::size_t(c.width) * std::size_t(c.height), 0)};
        const PictureResult result = DotsFromGrey(image);
        ASSERT_TRUE(result.picture);
        EXPECT_EQ(result.picture->width, c.fittedWidth) << c.width << " x " << c.height;
        EXPECT_EQ(result.picture->height, c.fittedHeight) << c.width << " x " << c.height;
        const bool scaled = c.width != c.fittedWidth || c.height != c.fittedHeight;
        EXPECT_EQ(result.note.find("scaled down") != std::string::npos, scaled) << result.note;
    }
}

TEST(PictureFile, ScalingKeepsWhereTheDarkPartsAre) {
    // 600 x 240, left half black: scaled to 300 x 120, left half dots.
    GreyImage image{600, 240, std::vector<std::uint8_t>(600 * 240, 255)};
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 300; ++x) image.levels[std::size_t(y) * 600 + std::size_t(x)] = 0;
    const PictureResult result = DotsFromGrey(image);
    ASSERT_TRUE(result.picture);
    int wrong = 0;
    // Each dot covers 2 x 2 source pixels, so the edge at 300 falls exactly between dots 149 and
    // 150 and no dot mixes black with white.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 300; ++x) wrong += result.picture->At(x, y) != (x < 150);
    EXPECT_EQ(wrong, 0);
}

}  // namespace
