// The POSIX surface's repaint hook, which the SDL shell paints through: it
// must run inside the changing operation, after the store has changed, and
// only when something changed.
#include <gtest/gtest.h>

#include <vector>

#include "display/surface_sdl.h"
#include "surface_fixture.h"

namespace {

// What the window would show at each repaint: the store's top-left pixel.
std::vector<std::uint32_t> painted;

void RecordRepaint(void*) {
    const PixelStore* store = CurrentPixelStore();
    ASSERT_NE(store, nullptr);
    painted.push_back(LoadLE32(reinterpret_cast<const char*>(store->Bytes())) & 0x00FFFFFFu);
}

class SurfaceRepaint : public SurfaceTest {
protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        painted.clear();
        AttachSurfaceRepaint(RecordRepaint, nullptr);
    }
    void TearDown() override {
        AttachSurfaceRepaint(nullptr, nullptr);
        SurfaceTest::TearDown();
    }
};

TEST_F(SurfaceRepaint, ClearAndWriteRepaintOnceEachWithTheNewPixels) {
    ClearSurface(BackgroundColour);
    std::string buffer = ReadPixelBuffer();
    StoreLE32(buffer.data() + PixelBufferHeaderSize, BluePixel);
    WritePixelBuffer(buffer);
    EXPECT_EQ(painted, (std::vector<std::uint32_t>{BackgroundPixel, BluePixel}));
}

TEST_F(SurfaceRepaint, NothingRepaintsWhenNothingChanges) {
    (void)ReadPixelBuffer();
    WritePixelBuffer("");
    WritePixelBuffer(std::string(PixelBufferHeaderSize, '\0'));  // 0 x 0
    std::string shortBuffer = ReadPixelBuffer();
    shortBuffer.resize(shortBuffer.size() - 1);
    WritePixelBuffer(shortBuffer);
    EXPECT_TRUE(painted.empty());
}

TEST_F(SurfaceRepaint, ADetachedHookAndAMissingSurfaceAreQuiet) {
    AttachSurfaceRepaint(nullptr, nullptr);
    ClearSurface(BackgroundColour);
    EXPECT_TRUE(painted.empty());
    AttachSurfaceRepaint(RecordRepaint, nullptr);
    DestroyCurrentSurface();
    EXPECT_EQ(CurrentPixelStore(), nullptr);
    ClearSurface(BackgroundColour);
    EXPECT_TRUE(painted.empty());
}

}  // namespace
