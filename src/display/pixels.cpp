// A row's start comes from the geometry's rule, the pixels along it from
// the format: a value of up to 16 bits is looked up whole in a table of its
// format's shown pixels, made on first use; a 24-bit value channel by
// channel. A 320 x 240 frame costs a table read a pixel.
#include "display/pixels.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "display/painter.h"
#include "display/pixel_buffer.h"

namespace {

// The shown pixel of every value of a format of up to 16 bits (256 KiB for
// 16), INVERT folded in; kept for the run, since every frame needs it again.
const std::uint32_t* WholeValues(const PixelFormatRule& rule, bool invert) {
    static std::mutex lock;
    static std::map<std::pair<PixelFormat, bool>, std::vector<std::uint32_t>> tables;
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::uint32_t>& table = tables[{rule.format, invert}];
    if (table.empty()) {
        const std::uint32_t flip = invert ? FullValue(rule) : 0;
        table.resize(std::size_t(1) << rule.bits);
        for (std::uint32_t v = 0; v < table.size(); ++v) table[v] = ShownPixel(rule, v ^ flip);
    }
    return table.data();
}

// The shown pixel of every value: whole (up to 16 bits) or channel by
// channel (24 bits).
class Palette {
public:
    explicit Palette(const Geometry& g) : rule_(RuleOf(g.pixel)), flip_(g.invert ? FullValue(rule_) : 0) {
        if (rule_.bits <= 16) {
            whole_ = WholeValues(rule_, g.invert);
            return;
        }
        Fill(red_, rule_.red, 16);
        Fill(green_, rule_.green, 8);
        Fill(blue_, rule_.blue, 0);
    }

    template <bool Whole>
    std::uint32_t Shown(std::uint32_t value) const {
        if constexpr (Whole) return whole_[value];
        value ^= flip_;
        return red_[Channel(value, rule_.red)] | green_[Channel(value, rule_.green)] |
               blue_[Channel(value, rule_.blue)];
    }

private:
    static std::uint32_t Channel(std::uint32_t value, ChannelBits c) { return (value >> c.shift) & ((1u << c.bits) - 1); }
    static void Fill(std::uint32_t (&table)[256], ChannelBits c, int at) {
        for (std::uint32_t v = 0; v < (1u << c.bits); ++v) table[v] = std::uint32_t(Widen(v, c.bits)) << at;
    }

    const PixelFormatRule& rule_;
    std::uint32_t flip_;
    const std::uint32_t* whole_ = nullptr;
    std::uint32_t red_[256] = {}, green_[256] = {}, blue_[256] = {};
};

// The values of pixels of 8 bits or more, a loop for each way they are
// stored, so that the loops have no branch.
template <int Bytes, bool LowFirst>
void DecodeWholeBytes(const Palette& palette, const std::uint8_t* row, std::int64_t columns, std::uint32_t* out) {
    for (std::int64_t x = 0; x < columns; ++x, row += Bytes) {
        std::uint32_t value = 0;
        for (int i = 0; i < Bytes; ++i) value |= std::uint32_t(row[i]) << (8 * (LowFirst ? i : Bytes - 1 - i));
        out[x] = palette.Shown<(Bytes <= 2)>(value);
    }
}

void DecodeBytes(const PixelFormatRule& rule, const Palette& palette, const std::uint8_t* row, std::int64_t columns,
                 std::uint32_t* out) {
    switch (BytesPerPixelValue(rule) * 2 + rule.lowFirst) {
    case 2: return DecodeWholeBytes<1, false>(palette, row, columns, out);
    case 4: return DecodeWholeBytes<2, false>(palette, row, columns, out);
    case 5: return DecodeWholeBytes<2, true>(palette, row, columns, out);
    case 6: return DecodeWholeBytes<3, false>(palette, row, columns, out);
    default: return DecodeWholeBytes<3, true>(palette, row, columns, out);
    }
}

// The values of one row's first `columns` pixels from `row` (the row's
// first byte), as far as `available` bytes reach; the rest stay as they are.
void DecodeRow(const PixelFormatRule& rule, const Palette& palette, const std::uint8_t* row, std::int64_t available,
               std::int64_t columns, std::uint32_t* out) {
    if (rule.bits < 8) {
        const std::uint32_t mask = (1u << rule.bits) - 1;
        const std::int64_t perByte = 8 / rule.bits;
        columns = std::min(columns, available * perByte);
        for (std::int64_t x = 0; x < columns; ++x)
            out[x] = palette.Shown<true>((row[x / perByte] >> ShiftInByte(rule, x)) & mask);
        return;
    }
    columns = std::min<std::int64_t>(columns, available / BytesPerPixelValue(rule));
    DecodeBytes(rule, palette, row, columns, out);
}

std::int64_t RowsReached(std::string_view bytes, const Geometry& g) {
    return DotRowsReached(g, bytes.size());
}

std::string_view AfterSkip(std::string_view burst, const Geometry& g) {
    return burst.substr(std::size_t(std::min<std::uint64_t>(std::uint64_t(g.skip), burst.size())));
}

}  // namespace

PixelImage DecodePixels(std::string_view burst, const Geometry& g, std::int64_t columns, std::int64_t rows) {
    const std::string_view bytes = AfterSkip(burst, g);
    PixelImage image;
    image.width = std::clamp<std::int64_t>(columns, 0, g.width);
    image.height = std::clamp<std::int64_t>(rows, 0, RowsReached(bytes, g));
    image.pixels.assign(std::size_t(image.width * image.height), ColourToPixel(BackgroundColour));
    if (image.width == 0) return image;
    const PixelFormatRule& rule = RuleOf(g.pixel);
    const Palette palette(g);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::int64_t y = 0; y < image.height; ++y) {
        const std::uint64_t start = PixelOfDot(g, 0, y)->byte;
        if (start >= bytes.size()) break;
        DecodeRow(rule, palette, data + start, std::int64_t(bytes.size() - start), image.width,
                  image.pixels.data() + y * image.width);
    }
    return image;
}

std::int32_t PixelScale(const Geometry& g, std::int64_t rows, std::int32_t width, std::int32_t height) {
    if (g.scale > 0) return g.scale;
    const std::int64_t across = width / std::max<std::int64_t>(g.width, 1);
    const std::int64_t down = rows > 0 ? height / rows : across;
    return std::int32_t(std::max<std::int64_t>(std::min(across, down), 1));
}

std::string DrawPixelPicture(std::string_view burst, const Geometry& g, std::int32_t width, std::int32_t height,
                             std::string reuse) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    const std::int32_t scale = PixelScale(g, RowsReached(AfterSkip(burst, g), g), width, height);
    // Only what falls on the buffer is decoded.
    const PixelImage image = DecodePixels(burst, g, (width + scale - 1) / scale, (height + scale - 1) / scale);
    return PaintPixels(image, scale, width, height, std::move(reuse));
}

std::string ExactPixelPicture(std::string_view burst, const Geometry& g) {
    const std::int64_t rows = std::max<std::int64_t>(RowsReached(AfterSkip(burst, g), g), 1);
    const auto height = std::int32_t(std::min<std::int64_t>(rows, INT32_MAX));
    return PaintPixels(DecodePixels(burst, g, g.width, height), 1, g.width, height);
}
