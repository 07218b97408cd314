// The POSIX surface that the SDL shell presents from: every change counts
// once, a finished picture becomes the store without a copy, and whoever
// holds that picture keeps it as it was when the store changes again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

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

// The rows the shell must copy again: a picture of known ink that replaces
// one of known ink changes only the rows either has ink on; anything else
// changes every row. What is not taken adds up until it is.
TEST_F(SurfaceChangeTest, OnlyTheRowsEitherPictureHasInkOnChange) {
    const auto picture = [](std::int32_t width) {
        return std::make_shared<const std::string>(BlankPixelBuffer(width, 480, BackgroundColour));
    };
    using Ink = std::optional<std::int32_t>;
    struct Step {
        const char* what;
        std::function<void()> change;
        std::int32_t rows;  // TakeChangedRows afterwards
    };
    const Step steps[] = {
        {"a cleared surface", [] { ClearSurface(BackgroundColour); }, 480},
        {"the first picture of known ink after it", [&] { ShowPicture(picture(600), ShowSteps::OneStep, 300); }, 480},
        {"ink moves up: the old ink's rows", [&] { ShowPicture(picture(600), ShowSteps::OneStep, 100); }, 300},
        {"and up again", [&] { ShowPicture(picture(600), ShowSteps::OneStep, 50); }, 100},
        {"two pictures before the rows are taken",
         [&] {
             ShowPicture(picture(600), ShowSteps::OneStep, 200);
             ShowPicture(picture(600), ShowSteps::OneStep, 0);
         },
         200},
        {"nothing since", [] {}, 0},
        {"a picture of unknown ink", [&] { ShowPicture(picture(600), ShowSteps::OneStep, Ink()); }, 480},
        {"known ink after unknown", [&] { ShowPicture(picture(600), ShowSteps::OneStep, 30); }, 480},
        {"known after known", [&] { ShowPicture(picture(600), ShowSteps::OneStep, 30); }, 30},
        {"pixels written in", [] { WritePixelBuffer(BlankPixelBuffer(1, 1, 0x00FF0000)); }, 480},
        {"known ink after pixels written in", [&] { ShowPicture(picture(600), ShowSteps::OneStep, 10); }, 480},
        {"a picture of another size, copied in", [&] { ShowPicture(picture(300), ShowSteps::OneStep, 10); }, 480},
        {"known ink after the copy", [&] { ShowPicture(picture(600), ShowSteps::OneStep, 10); }, 480},
        {"and after that one", [&] { ShowPicture(picture(600), ShowSteps::OneStep, 10); }, 10},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(TakeChangedRows(), step.rows) << step.what;
    }
}

// A frame's dots: painted straight onto the window's rows when the shell
// draws the surface, and into the store only when its pixels are asked
// for; every way of looking at the surface sees the dots' picture.
TEST_F(SurfaceChangeTest, DotsShownArePaintedWhereTheyAreDrawnAndLookLikeTheirPicture) {
    const auto dotsWithInkDown = [](std::int64_t rows) {
        auto dots = std::make_shared<PlacedDots>(PlacedDots{DotMask(150, 120), DotCell{4, 4, 4, 4}, 600, 480});
        for (std::int64_t y = 0; y < rows; ++y) dots->mask.Row(y)[std::size_t(y) % 19] = std::uint8_t(0x5A + y);
        return std::shared_ptr<const PlacedDots>(std::move(dots));
    };
    ShowPicture(std::make_shared<const std::string>(BlankPixelBuffer(600, 480, BackgroundColour)), ShowSteps::OneStep, 0);
    (void)TakeChangedRows();
    const auto first = dotsWithInkDown(30), second = dotsWithInkDown(10);

    const std::uint64_t before = SurfaceChanges();
    ShowDots(first);
    EXPECT_EQ(SurfaceChanges(), before + 1);
    EXPECT_EQ(TakeChangedRows(), 120) << "the new dots' ink: 30 dot rows of 4 pixels";
    const std::size_t pitch = 620 * BytesPerPixel;
    std::string window(pitch * 480, '\0');
    DrawSurfaceOnto(PixelRows{window.data(), pitch}, 600, 480);
    const std::string painted = PaintDots(*first);
    int wrong = 0;
    for (std::size_t y = 0; y < 480; ++y)
        wrong += window.compare(y * pitch, 600 * BytesPerPixel, painted, PixelBufferHeaderSize + y * 600 * BytesPerPixel,
                                600 * BytesPerPixel) != 0;
    EXPECT_EQ(wrong, 0) << "rows painted onto the window unlike the dots' picture";

    ShowDots(second);
    EXPECT_EQ(TakeChangedRows(), 120) << "the rows either has ink on";
    EXPECT_EQ(ReadPixelBuffer(), PaintDots(*second)) << "the store, asked for, is the dots' picture";
    EXPECT_EQ(CurrentPixelStore()->CopyOut(), PaintDots(*second));

    // A smaller buffer written over dots keeps their pixels around it.
    ShowDots(first);
    WritePixelBuffer(BlankPixelBuffer(1, 1, 0x00FF0000));
    std::string expected = PaintDots(*first);
    StoreLE32(expected.data() + PixelBufferHeaderSize, BluePixel);
    EXPECT_EQ(ReadPixelBuffer(), expected);

    // Dots of another size land as their picture would.
    ClearSurface(BackgroundColour);
    ShowDots(std::make_shared<const PlacedDots>(PlacedDots{DotMask(1, 1), DotCell{2, 2, 2, 2}, 2, 1}));
    EXPECT_EQ(PixelAt(ReadPixelBuffer(), 1, 0), BackgroundPixel);
    auto one = std::make_shared<PlacedDots>(PlacedDots{DotMask(1, 1), DotCell{2, 2, 2, 2}, 2, 1});
    one->mask.Row(0)[0] = 1;
    ShowDots(one);
    const std::string after = ReadPixelBuffer();
    EXPECT_EQ(PixelAt(after, 1, 0), ColourToPixel(DotColour));
    EXPECT_EQ(PixelAt(after, 2, 0), BackgroundPixel);
}

// A grey or colour frame over one of the same kind changes only the columns
// either has ink in: the shell copies the changed rows' changed columns onto
// its window, as here, and the window must then hold the surface's picture
// every time.
TEST_F(SurfaceChangeTest, OnlyTheColumnsEitherColourFrameHasInkInChange) {
    const auto frame = [](std::int64_t width, std::int64_t height, std::int32_t scale, std::uint32_t seed) {
        PixelImage image{width, height, {}};
        for (std::int64_t i = 0; i < width * height; ++i) image.pixels.push_back((seed + std::uint32_t(i) * 2654435761u) & 0xFFFFFF);
        return std::make_shared<const PlacedDots>(PlacedDots{DotMask(0, 0), DotCell{}, 600, 480, std::move(image), scale});
    };
    auto dots = std::make_shared<PlacedDots>(PlacedDots{DotMask(150, 120), DotCell{4, 4, 4, 4}, 600, 480});
    for (std::int64_t y = 0; y < 120; ++y) dots->mask.Row(y)[std::size_t(y) % 19] = 0xFF;
    struct Step {
        const char* what;
        std::function<void()> change;
        std::int32_t rows, columns;  // TakeChangedRows and TakeChangedColumns afterwards
    };
    const Step steps[] = {
        {"a cleared surface", [] { ClearSurface(BackgroundColour); }, 480, 600},
        {"a first frame after it", [&] { ShowDots(frame(200, 100, 1, 1)); }, 480, 600},
        {"the same frame size again", [&] { ShowDots(frame(200, 100, 1, 2)); }, 100, 200},
        {"a narrower frame: the old ink's columns too", [&] { ShowDots(frame(100, 50, 1, 3)); }, 100, 200},
        {"and the narrow one again", [&] { ShowDots(frame(100, 50, 1, 4)); }, 50, 100},
        {"a frame at a scale", [&] { ShowDots(frame(150, 40, 2, 5)); }, 80, 300},
        {"two frames before they are taken",
         [&] {
             ShowDots(frame(250, 10, 1, 6));
             ShowDots(frame(10, 10, 1, 7));
         },
         80, 300},
        {"dots: every column", [&] { ShowDots(dots); }, 480, 600},
        {"a frame after the dots", [&] { ShowDots(frame(100, 50, 1, 8)); }, 480, 600},
        {"a picture of unknown columns",
         [] {
             ShowPicture(std::make_shared<const std::string>(BlankPixelBuffer(600, 480, 0x00FF0000)), ShowSteps::OneStep,
                         std::nullopt);
         },
         480, 600},
        {"a frame after the picture", [&] { ShowDots(frame(100, 50, 1, 9)); }, 480, 600},
        {"nothing since", [] {}, 0, 0},
    };
    const std::size_t pitch = 600 * BytesPerPixel;
    std::string window(pitch * 480, '\0');
    for (const Step& step : steps) {
        step.change();
        const std::int32_t rows = TakeChangedRows(), columns = TakeChangedColumns(*CurrentSurface());
        EXPECT_EQ(rows, step.rows) << step.what;
        EXPECT_EQ(columns, step.columns) << step.what;
        DrawSurfaceOnto(PixelRows{window.data(), pitch}, columns, rows);
        EXPECT_TRUE(window == ReadPixelBuffer().substr(PixelBufferHeaderSize)) << step.what << ": the window is not the picture";
    }
}

TEST(SurfaceChangesWithoutSurface, AreNone) {
    DestroyCurrentSurface();
    ClearSurface(BackgroundColour);
    ShowPicture(std::make_shared<const std::string>(BlankPixelBuffer(600, 480, 0)), ShowSteps::OneStep);
    EXPECT_EQ(CurrentPixelStore(), nullptr);
    EXPECT_EQ(SurfaceChanges(), 0u);
}

}  // namespace
