// DrawDots with arbitrary bursts and layouts. Input: one byte n, then a
// layout of n % 8 bytes, then the burst. The picture is compared with a plain
// model of the dot geometry: every set bit writes the 4 pixels of its dot at
// their linear place, each 4-byte write skipped or cut at the buffer's end.
//
// With n >= 128 the next 8 bytes are a random geometry instead (layout,
// width, height, bit order, invert, scale, skip) and DrawPicture draws in it;
// the model is the bytes' strips written out for each layout on their own,
// independent of the program's rule, each dot painted pixel by pixel.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "display/dots.h"
#include "display/geometry.h"
#include "display/painter.h"
#include "display/picture.h"
#include "display/pixel_buffer.h"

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

// A geometry from 8 input bytes; every field anywhere in its range.
HARNESS Geometry GeometryFrom(const std::uint8_t* b) {
    Geometry g;
    g.exact = false;
    g.layout = b[0] % 3 == 0 ? Layout::Vertical : b[0] % 3 == 1 ? Layout::Horizontal : Layout::Rows;
    g.width = 1 + (b[1] | (b[2] << 8)) % 1200;
    g.height = 8 * (1 + b[3] % 64);
    g.bits = b[4] & 1 ? BitOrder::MsbFirst : BitOrder::LsbFirst;
    g.invert = (b[4] & 2) != 0;
    g.scale = b[5] % 17;  // 0 is today's dot
    g.skip = b[6] % 32;
    return g;
}

// The dot of bit b of byte i (after SKIP) in each layout, as the devices
// send them; false for the padding bits of a raster row.
HARNESS bool ModelDotOf(const Geometry& g, std::uint64_t i, unsigned b, std::uint64_t& x, std::uint64_t& y) {
    const unsigned k = g.bits == BitOrder::MsbFirst ? 7 - b : b;
    const std::uint64_t w = std::uint64_t(g.width);
    if (g.layout == Layout::Rows) {
        const std::uint64_t perRow = (w + 7) / 8;
        x = (i % perRow) * 8 + k;
        y = i / perRow;
        return x < w;
    }
    if (g.layout == Layout::Horizontal) {
        x = i % w;
        y = (i / w) * 8 + k;
        return true;
    }
    const std::uint64_t perColumn = std::uint64_t(g.height) / 8, perBand = perColumn * w;
    x = (i % perBand) / perColumn;
    y = (i / perBand) * std::uint64_t(g.height) + (i % perColumn) * 8 + k;
    return true;
}

HARNESS const std::string& GeneralModel(const std::string& cleared, std::string_view burst, const Geometry& g) {
    static std::string buffer;
    buffer.assign(cleared);
    const std::string_view bytes = burst.substr(std::min<std::size_t>(std::size_t(g.skip), burst.size()));
    const std::uint64_t pitchX = g.scale ? g.scale : 2, pitchY = g.scale ? g.scale : 4, size = g.scale ? g.scale : 2;
    for (std::uint64_t i = 0; i < bytes.size(); ++i)
        for (unsigned b = 0; b < 8; ++b) {
            const bool set = (static_cast<unsigned char>(bytes[i]) >> b & 1u) != 0;
            std::uint64_t x = 0, y = 0;
            if (set == g.invert || !ModelDotOf(g, i, b, x, y)) continue;
            for (std::uint64_t py = y * pitchY; py < y * pitchY + size && py < 480; ++py)
                for (std::uint64_t px = x * pitchX; px < x * pitchX + size && px < 600; ++px)
                    ModelPixel(buffer, 8 + 4 * (py * 600 + px));
        }
    return buffer;
}

// The cleared raster as a buffer, made once.
const std::string& Cleared() {
    static const std::string cleared = BlankPixelBuffer(SurfaceWidth, SurfaceHeight, BackgroundColour);
    return cleared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (data[0] >= 128) {
        if (size < 9) return 0;
        const Geometry geometry = GeometryFrom(data + 1);
        // Large dots make the pixel model slow; a few thousand bytes reach
        // every part of the raster at any scale.
        const std::string_view burst = input.substr(9, 4096);
        const std::string& expected = GeneralModel(Cleared(), burst, geometry);
        if (DrawPicture(burst, geometry) != expected) std::abort();
        return 0;
    }
    const std::size_t layoutSize = std::min<std::size_t>(data[0] % 8, size - 1);
    const std::string_view layout = input.substr(1, layoutSize);
    const std::string_view burst = input.substr(1 + layoutSize);

    const std::string& expected = Model(Cleared(), burst, layout);
    if (DrawDots(burst, layout) != expected) std::abort();
    return 0;
}
