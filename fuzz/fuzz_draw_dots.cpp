// DrawDots with arbitrary bursts and layouts. Input: one byte n, then a
// layout of n % 8 bytes, then the burst. The picture is compared with a plain
// model of the dot geometry: every set bit writes the 4 pixels of its dot at
// their linear place, each 4-byte write skipped or cut at the buffer's end.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "display/dots.h"
#include "display/pixel_buffer.h"
#include "display/surface.h"

namespace {

// The harness's own loops feed the fuzzer no useful coverage.
#define HARNESS __attribute__((no_sanitize("coverage")))

HARNESS void ModelPixel(std::string& buffer, std::uint64_t offset) {
    const char blue[4] = {'\xFF', 0, 0, 0};
    for (std::uint64_t k = 0; k < 4 && offset + k < buffer.size(); ++k) buffer[offset + k] = blue[k];
}

// Built in one buffer kept between inputs: a fresh 1 MiB allocation costs
// more under AddressSanitizer than everything else an input does.
HARNESS const std::string& Model(const std::string& cleared, std::string_view burst, std::string_view layout) {
    static std::string buffer;
    buffer.assign(cleared);
    const bool horizontal = layout == "HORZ";
    for (std::uint64_t i = 0; i < burst.size(); ++i)
        for (unsigned b = 0; b < 8; ++b) {
            if (!(static_cast<unsigned char>(burst[i]) >> b & 1u)) continue;
            const std::uint64_t x = horizontal ? i % 300 : i / 30;
            const std::uint64_t y = horizontal ? (i / 300) * 8 + b : (i % 30) * 8 + b;
            const std::uint64_t p = 8 + 8 * x + 9600 * y;
            for (std::uint64_t at : {p, p + 4, p + 2400, p + 2404}) ModelPixel(buffer, at);
        }
    return buffer;
}

// The cleared surface as a buffer, taken once.
const std::string& Cleared() {
    static const std::string cleared = [] {
        ClearSurface(BackgroundColour);
        return ReadPixelBuffer();
    }();
    return cleared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    CreateMemorySurface(SurfaceWidth, SurfaceHeight);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t layoutSize = std::min<std::size_t>(data[0] % 8, size - 1);
    const std::string_view layout = input.substr(1, layoutSize);
    const std::string_view burst = input.substr(1 + layoutSize);

    const std::string& expected = Model(Cleared(), burst, layout);
    DrawDots(burst, layout);
    if (ReadPixelBuffer() != expected) std::abort();
    return 0;
}
