// The POSIX surface that the SDL shell presents from: every change counts
// once, a finished picture becomes the store without a copy, and whoever
// holds that picture keeps it as it was when the store changes again.
#include <gtest/gtest.h>

#include <memory>

#include "display/painter.h"
#include "display/surface_sdl.h"
#include "surface_fixture.h"

namespace {

using SurfaceChangeTest = SurfaceTest;

std::uint32_t ShownCorner() {
    const PixelStore* store = CurrentPixelStore();
    return store ? LoadLE32(reinterpret_cast<const char*>(store->Bytes())) & 0x00FFFFFFu : 0;
}

TEST_F(SurfaceChangeTest, EachChangeCountsOnceAndNothingElseCounts) {
    const std::uint64_t start = SurfaceChanges();
    ClearSurface(BackgroundColour);
    std::string buffer = ReadPixelBuffer();
    StoreLE32(buffer.data() + PixelBufferHeaderSize, BluePixel);
    WritePixelBuffer(buffer);
    ShowPicture(std::make_shared<const std::string>(BlankPixelBuffer(600, 480, 0)), ShowSteps::ClearCopyWrite);
    EXPECT_EQ(SurfaceChanges(), start + 3);
    // Reads and buffers that set nothing change nothing.
    (void)ReadPixelBuffer();
    WritePixelBuffer("");
    WritePixelBuffer(std::string(PixelBufferHeaderSize, '\0'));  // 0 x 0
    std::string shortBuffer = ReadPixelBuffer();
    shortBuffer.resize(shortBuffer.size() - 1);
    WritePixelBuffer(shortBuffer);
    ShowPicture(nullptr, ShowSteps::OneStep);
    EXPECT_EQ(SurfaceChanges(), start + 3);
}

TEST_F(SurfaceChangeTest, APictureIsShownInOneStepWithoutACopyAndStaysTheHoldersOwn) {
    const auto picture = std::make_shared<const std::string>(BlankPixelBuffer(600, 480, 0x00FF0000));
    ShowPicture(picture, ShowSteps::ClearCopyWrite);
    EXPECT_EQ(ShownCorner(), BluePixel) << "no blank raster on POSIX: the picture at once";
    EXPECT_EQ(reinterpret_cast<const char*>(CurrentPixelStore()->Bytes()), picture->data() + PixelBufferHeaderSize)
        << "the store is the picture itself";
    ClearSurface(BackgroundColour);
    EXPECT_EQ(ShownCorner(), BackgroundPixel);
    EXPECT_EQ(LoadLE32(picture->data() + PixelBufferHeaderSize) & 0x00FFFFFFu, BluePixel)
        << "the holder's picture is not written over";
}

TEST_F(SurfaceChangeTest, APictureOfAnotherSizeIsCopiedIntoItsRectangle) {
    ClearSurface(BackgroundColour);
    ShowPicture(std::make_shared<const std::string>(BlankPixelBuffer(2, 1, 0x00FF0000)), ShowSteps::OneStep);
    const std::string after = ReadPixelBuffer();
    ASSERT_EQ(after.size(), 1152008u);
    EXPECT_EQ(PixelAt(after, 1, 0), BluePixel);
    EXPECT_EQ(PixelAt(after, 2, 0), BackgroundPixel);
    EXPECT_EQ(PixelAt(after, 0, 1), BackgroundPixel);
}

TEST(SurfaceChangesWithoutSurface, AreNone) {
    DestroyCurrentSurface();
    ClearSurface(BackgroundColour);
    ShowPicture(std::make_shared<const std::string>(BlankPixelBuffer(600, 480, 0)), ShowSteps::OneStep);
    EXPECT_EQ(CurrentPixelStore(), nullptr);
    EXPECT_EQ(SurfaceChanges(), 0u);
}

}  // namespace
