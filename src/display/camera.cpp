#include "display/camera.h"

#include <algorithm>

namespace {

// Where each pixel's samples lie is the geometry's rule (SamplesOfPixel);
// along a row it is a step for each pair of pixels and another for the
// second of a pair, so the rule is asked for three pixels of each row.
void DecodeYuv(const std::uint8_t* data, std::uint64_t size, const Geometry& g, PixelImage& image) {
    const bool luma = RuleOf(g.pixel).frame == FrameKind::Luma;
    for (std::int64_t y = 0; y < image.height; ++y) {
        std::uint32_t* out = image.pixels.data() + y * image.width;
        const CameraSamples first = *SamplesOfPixel(g, 0, y);
        const CameraSamples second = g.width > 1 ? *SamplesOfPixel(g, 1, y) : first;
        const CameraSamples third = g.width > 2 ? *SamplesOfPixel(g, 2, y) : first;
        const std::uint64_t pairY = third.y - first.y, pairU = third.u - first.u, pairV = third.v - first.v;
        const std::uint64_t oddY = second.y - first.y;
        if (luma) {
            for (std::int64_t x = 0; x < image.width; ++x) {
                const std::uint64_t sy = first.y + std::uint64_t(x / 2) * pairY + (x % 2 ? oddY : 0);
                if (sy >= size) return;
                out[x] = ShownYuv(data[sy], 128, 128, g.fullRange);
            }
            continue;
        }
        // The two pixels of a pair share their U and V: their colour's terms
        // are worked out once. Where the bytes end within a pair its first
        // pixel is still shown, as pixel by pixel.
        std::uint64_t sy = first.y, su = first.u, sv = first.v;
        std::int64_t x = 0;
        for (; x + 1 < image.width; x += 2, sy += pairY, su += pairU, sv += pairV) {
            if (std::max({sy + oddY, sy, su, sv}) >= size) break;
            ShownYuvPair(data[sy], data[sy + oddY], data[su], data[sv], g.fullRange, out + x);
        }
        for (; x < image.width; ++x) {
            const std::uint64_t at = sy + (x % 2 ? oddY : 0);
            if (std::max({at, su, sv}) >= size) return;
            out[x] = ShownYuv(data[at], data[su], data[sv], g.fullRange);
        }
    }
}

void DecodeBayer(const std::uint8_t* data, std::uint64_t size, const Geometry& g, std::int64_t rows, PixelImage& image) {
    const std::uint8_t* order = RuleOf(g.pixel).order;
    auto channel = [&](std::int64_t x, std::int64_t y) { return order[(y % 2) * 2 + x % 2]; };
    // Row starts of the frame, so that a pixel's neighbours cost no lookup.
    auto row = [&](std::int64_t y) { return PixelOfDot(g, 0, y)->byte; };
    const std::int64_t width = g.width;
    for (std::int64_t y = 0; y < image.height && y < rows; ++y) {
        const std::uint64_t above = y > 0 ? row(y - 1) : 0, here = row(y), below = y + 1 < rows ? row(y + 1) : 0;
        if (here >= size) return;
        std::uint32_t* out = image.pixels.data() + y * image.width;
        for (std::int64_t x = 0; x < image.width; ++x) {
            if (here + std::uint64_t(x) >= size) return;
            int sum[3][2] = {}, count[3][2] = {};  // per channel: beside, at the corners
            auto take = [&](std::uint64_t start, std::int64_t nx, std::int64_t ny, int corner) {
                if (nx < 0 || nx >= width || ny < 0 || ny >= rows) return;
                const std::uint64_t at = start + std::uint64_t(nx);
                if (at >= size) return;
                const int c = channel(nx, ny);
                sum[c][corner] += data[at];
                ++count[c][corner];
            };
            take(here, x - 1, y, 0);
            take(here, x + 1, y, 0);
            take(above, x, y - 1, 0);
            take(below, x, y + 1, 0);
            take(above, x - 1, y - 1, 1);
            take(above, x + 1, y - 1, 1);
            take(below, x - 1, y + 1, 1);
            take(below, x + 1, y + 1, 1);
            const int own = channel(x, y);
            std::uint32_t level[3];
            for (int c = 0; c < 3; ++c) {
                const int k = count[c][0] > 0 ? 0 : 1;
                level[c] = c == own ? data[here + std::uint64_t(x)]
                           : count[c][k] > 0 ? std::uint32_t((sum[c][k] + count[c][k] / 2) / count[c][k])
                                             : 0;
            }
            out[x] = level[0] << 16 | level[1] << 8 | level[2];
        }
    }
}

}  // namespace

void DecodeCameraPixels(std::string_view bytes, const Geometry& g, std::int64_t rows, PixelImage& image) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (RuleOf(g.pixel).frame == FrameKind::Bayer) return DecodeBayer(data, bytes.size(), g, rows, image);
    DecodeYuv(data, bytes.size(), g, image);
}
