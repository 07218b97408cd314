// A fresh 600 x 480 windowless surface per test, and pixel access on buffers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "display/pixel_buffer.h"
#include "display/surface.h"

class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        DestroyCurrentSurface();
        CreateMemorySurface(SurfaceWidth, SurfaceHeight);
    }
    void TearDown() override { DestroyCurrentSurface(); }
};

// The colour bytes of pixel (x, y) of a 600-wide buffer as 0x00RRGGBB; the
// reserved byte carries nothing and is left out.
inline std::uint32_t PixelAt(const std::string& buffer, int x, int y) {
    const std::size_t at = PixelBufferHeaderSize + 4 * (std::size_t(y) * SurfaceWidth + std::size_t(x));
    return LoadLE32(buffer.data() + at) & 0x00FFFFFFu;
}

inline constexpr std::uint32_t BackgroundPixel = ColourToPixel(BackgroundColour);
inline constexpr std::uint32_t BluePixel = 0x000000FF;
