// WritePixelBuffer with arbitrary buffers on the 600 x 480 surface. Besides
// what the sanitizers catch (reads past the buffer's end), the result is
// checked pixel by pixel: a buffer that holds every pixel its header declares
// sets its top-left rectangle, clipped to the surface; anything else changes
// nothing. The reserved fourth byte of a pixel is not compared.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "display/pixel_buffer.h"
#include "display/surface.h"

namespace {

// The harness's own loops feed the fuzzer no useful coverage.
#define HARNESS __attribute__((no_sanitize("coverage")))

// The header when the buffer is complete, else a 0 x 0 rectangle.
PixelBufferHeader Rectangle(std::string_view buffer) {
    if (buffer.size() < PixelBufferHeaderSize) return {0, 0};
    const auto w = std::int32_t(LoadLE32(buffer.data()));
    const auto h = std::int32_t(LoadLE32(buffer.data() + 4));
    if (w <= 0 || h <= 0) return {0, 0};
    if (std::uint64_t(w) * std::uint64_t(h) * 4 > buffer.size() - PixelBufferHeaderSize) return {0, 0};
    return {w, h};
}

// The store as it must be: the old pixels, with the buffer's rectangle laid
// over the top-left corner and cut at the surface's edges. Built in one
// buffer kept between inputs: a fresh 1 MiB allocation costs more under
// AddressSanitizer than everything else an input does.
HARNESS const std::string& Expected(const std::string& before, std::string_view input) {
    static std::string expected;
    expected.assign(before);
    const PixelBufferHeader rect = Rectangle(input);
    const std::size_t row = std::size_t(SurfaceWidth) * 4;
    const std::size_t inRow = std::size_t(rect.width) * 4;
    const std::size_t copy = std::min(inRow, row);
    for (std::int32_t y = 0; y < std::min(rect.height, SurfaceHeight); ++y)
        std::memcpy(&expected[PixelBufferHeaderSize + std::size_t(y) * row],
                    input.data() + PixelBufferHeaderSize + std::size_t(y) * inRow, copy);
    return expected;
}

// Equal in header and in the three colour bytes of every pixel.
HARNESS bool SameColours(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.compare(0, PixelBufferHeaderSize, b, 0, PixelBufferHeaderSize) != 0) return false;
    std::uint32_t differ = 0;
    for (std::size_t at = PixelBufferHeaderSize; at + 4 <= a.size(); at += 4) {
        std::uint32_t pa, pb;
        std::memcpy(&pa, a.data() + at, 4);
        std::memcpy(&pb, b.data() + at, 4);
        differ |= (pa ^ pb) & 0x00FFFFFFu;  // little-endian: the top byte is the reserved one
    }
    return differ == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CreateMemorySurface(SurfaceWidth, SurfaceHeight);
    ClearSurface(BackgroundColour);
    static const std::string before = ReadPixelBuffer();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    WritePixelBuffer(input);
    const std::string after = ReadPixelBuffer();

    if (!SameColours(after, Expected(before, input))) std::abort();
    return 0;
}
