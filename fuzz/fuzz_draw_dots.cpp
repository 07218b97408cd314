// DrawDots with arbitrary bursts and layouts. Input: one byte n, then a
// layout of n % 8 bytes, then the burst. The picture is compared with a plain
// model of the dot geometry: every set bit writes the 4 pixels of its dot at
// their linear place, each 4-byte write skipped or cut at the buffer's end.
//
// With n >= 128 the next 8 bytes are a random geometry instead (layout,
// width, height, bit order, invert, scale, skip) and DrawPicture draws in it;
// the model is the bytes' strips written out for each layout on their own,
// independent of the program's rule, each dot painted pixel by pixel. With
// n >= 192, 3 more bytes give the pixel format and the bytes before and
// after each row or band (HEAD, TAIL); a grey or colour format lays the
// bytes out as rows of pixels, modelled from the formats' own layouts.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "display/dots.h"
#include "display/geometry.h"
#include "display/painter.h"
#include "picture/picture.h"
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

// Bytes of one row or band without the bytes around it, as each layout's
// devices send them.
HARNESS std::uint64_t ModelLineBytes(const Geometry& g, unsigned bitsPerPixel) {
    const std::uint64_t w = std::uint64_t(g.width);
    if (g.layout == Layout::Rows) return (w * bitsPerPixel + 7) / 8;
    if (g.layout == Layout::Horizontal) return w;
    return std::uint64_t(g.height) / 8 * w;
}

// Stream byte i (after SKIP) as the picture's byte; false for a HEAD or TAIL byte.
HARNESS bool ModelPictureByte(const Geometry& g, std::uint64_t i, std::uint64_t& picture) {
    const std::uint64_t per = ModelLineBytes(g, 1), line = std::uint64_t(g.head) + per + std::uint64_t(g.tail);
    const std::uint64_t within = i % line;
    if (within < std::uint64_t(g.head) || within >= std::uint64_t(g.head) + per) return false;
    picture = i / line * per + within - std::uint64_t(g.head);
    return true;
}

HARNESS void ModelCell(std::string& buffer, std::uint64_t x, std::uint64_t y, std::uint64_t pitchX, std::uint64_t pitchY,
                       std::uint64_t size, const char pixel[4]) {
    for (std::uint64_t py = y * pitchY; py < y * pitchY + size && py < 480; ++py)
        for (std::uint64_t px = x * pitchX; px < x * pitchX + size && px < 600; ++px)
            for (std::uint64_t k = 0; k < 4; ++k) buffer[8 + 4 * (py * 600 + px) + k] = pixel[k];
}

// The grey and colour formats: bits a pixel, whether a byte's first pixel is
// its low bits or a value's first byte its low byte, and each channel's
// width and shift in the value (a grey level in the first).
struct ModelFormat {
    unsigned bits;
    bool low;
    unsigned width[3], shift[3];
};
const ModelFormat ModelFormats[] = {
    {2, false, {2, 0, 0}, {0, 0, 0}},  {2, true, {2, 0, 0}, {0, 0, 0}},   {4, false, {4, 0, 0}, {0, 0, 0}},
    {4, true, {4, 0, 0}, {0, 0, 0}},   {8, false, {8, 0, 0}, {0, 0, 0}},   {8, false, {3, 3, 2}, {5, 2, 0}},
    {16, false, {5, 6, 5}, {11, 5, 0}}, {16, true, {5, 6, 5}, {11, 5, 0}}, {16, false, {5, 6, 5}, {0, 5, 11}},
    {16, true, {5, 6, 5}, {0, 5, 11}}, {24, false, {6, 6, 6}, {18, 10, 2}}, {24, false, {8, 8, 8}, {16, 8, 0}},
    {24, false, {8, 8, 8}, {0, 8, 16}},
};
constexpr PixelFormat ModelFormatNames[] = {
    PixelFormat::Gray2, PixelFormat::Gray2Le, PixelFormat::Gray4,    PixelFormat::Gray4Le, PixelFormat::Gray8,
    PixelFormat::Rgb332, PixelFormat::Rgb565, PixelFormat::Rgb565Le, PixelFormat::Bgr565,  PixelFormat::Bgr565Le,
    PixelFormat::Rgb666, PixelFormat::Rgb888, PixelFormat::Bgr888,
};

HARNESS unsigned ModelWide(unsigned value, unsigned bits) {
    unsigned wide = 0;
    for (int k = 7; k >= 0; --k) {
        const unsigned from = bits - 1 - (7 - unsigned(k)) % bits;  // the value's bits, from its top, again and again
        wide |= (value >> from & 1u) << k;
    }
    return wide;
}

// The pixel bytes B, G, R, 0 the panel shows for a value.
HARNESS void ModelColour(const ModelFormat& f, unsigned value, bool invert, char pixel[4]) {
    unsigned channel[3];
    for (int k = 0; k < 3; ++k) {
        const unsigned top = (1u << f.width[k]) - 1, v = value >> f.shift[k] & top;
        channel[k] = invert ? top - v : v;
    }
    unsigned r, g, b;
    if (f.width[1] == 0) {
        const double level = double(channel[0]) / double((1u << f.width[0]) - 1);
        r = unsigned(std::lround(255 - 255 * level));
        g = unsigned(std::lround(250 - 250 * level));
        b = unsigned(std::lround(205 + 50 * level));
    } else {
        r = ModelWide(channel[0], f.width[0]);
        g = ModelWide(channel[1], f.width[1]);
        b = ModelWide(channel[2], f.width[2]);
    }
    pixel[0] = char(b);
    pixel[1] = char(g);
    pixel[2] = char(r);
    pixel[3] = 0;
}

HARNESS const std::string& PixelModel(const std::string& cleared, std::string_view bytes, const Geometry& g,
                                      const ModelFormat& f) {
    static std::string buffer;
    buffer.assign(cleared);
    const std::uint64_t per = ModelLineBytes(g, f.bits), line = std::uint64_t(g.head) + per + std::uint64_t(g.tail);
    std::uint64_t rows = 0;
    while (rows * line + std::uint64_t(g.head) < bytes.size()) ++rows;
    if (rows == 0) return buffer;
    const std::uint64_t w = std::uint64_t(g.width);
    const std::uint64_t scale = g.scale ? std::uint64_t(g.scale) : std::max<std::uint64_t>(1, std::min(600 / w, 480 / rows));
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::uint64_t y = 0; y < rows && y * scale < 480; ++y)
        for (std::uint64_t x = 0; x < w && x * scale < 600; ++x) {
            const std::uint64_t first = y * line + std::uint64_t(g.head) + x * f.bits / 8;
            const unsigned count = f.bits < 8 ? 1 : f.bits / 8;
            if (first + count > bytes.size()) continue;
            unsigned value = 0;
            if (f.bits < 8) {
                const unsigned along = unsigned(x * f.bits % 8);
                value = data[first] >> (f.low ? along : 8 - f.bits - along) & ((1u << f.bits) - 1);
            } else {
                for (unsigned k = 0; k < count; ++k) value |= unsigned(data[first + k]) << (8 * (f.low ? k : count - 1 - k));
            }
            char pixel[4];
            ModelColour(f, value, g.invert, pixel);
            ModelCell(buffer, x, y, scale, scale, scale, pixel);
        }
    return buffer;
}

HARNESS const std::string& GeneralModel(const std::string& cleared, std::string_view burst, const Geometry& g) {
    static std::string buffer;
    buffer.assign(cleared);
    const std::string_view bytes = burst.substr(std::min<std::size_t>(std::size_t(g.skip), burst.size()));
    const std::uint64_t pitchX = g.scale ? g.scale : 2, pitchY = g.scale ? g.scale : 4, size = g.scale ? g.scale : 2;
    for (std::uint64_t i = 0; i < bytes.size(); ++i)
        for (unsigned b = 0; b < 8; ++b) {
            const bool set = (static_cast<unsigned char>(bytes[i]) >> b & 1u) != 0;
            std::uint64_t x = 0, y = 0, picture = 0;
            if (set == g.invert || !ModelPictureByte(g, i, picture) || !ModelDotOf(g, picture, b, x, y)) continue;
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
        const std::size_t header = data[0] >= 192 ? 12 : 9;
        if (size < header) return 0;
        Geometry geometry = GeometryFrom(data + 1);
        const ModelFormat* format = nullptr;
        if (header == 12) {
            if (const unsigned pick = data[9] % 16; pick < std::size(ModelFormats)) {  // others: MONO
                format = &ModelFormats[pick];
                geometry.pixel = ModelFormatNames[pick];
                geometry.layout = Layout::Rows;  // the only layout of a grey or colour format
            }
            geometry.head = data[10] % 8;
            geometry.tail = data[11] % 8;
        }
        // Large dots make the pixel model slow; a few thousand bytes reach
        // every part of the raster at any scale.
        const std::string_view burst = input.substr(header, 4096);
        const std::string_view bytes = burst.substr(std::min<std::size_t>(std::size_t(geometry.skip), burst.size()));
        const std::string& expected =
            format ? PixelModel(Cleared(), bytes, geometry, *format) : GeneralModel(Cleared(), burst, geometry);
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
