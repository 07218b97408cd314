#include "display/geometry.h"

#include <algorithm>
#include <iterator>

#include "display/pixel_buffer.h"

namespace {

constexpr int DotsPerByte = 8;

// Bytes of one dot column (Vertical) and of one row (Rows).
std::int64_t BytesPerColumn(const Geometry& g) { return g.height / DotsPerByte; }
std::int64_t BytesPerRow(const Geometry& g) { return (std::int64_t(g.width) + DotsPerByte - 1) / DotsPerByte; }

// The place of a bit along its strip: 0 is the first dot.
int PlaceInStrip(const Geometry& g, int bit) { return g.bits == BitOrder::MsbFirst ? 7 - bit : bit; }

// ------------------------------------------------------------------- words

bool InRange(std::string_view value, std::int64_t low, std::int64_t high, std::int64_t& out) {
    const auto number = WholeNumber(value);
    if (!number || *number < low || *number > high) return false;
    out = *number;
    return true;
}

bool SetLayout(Geometry& g, std::string_view value) {
    // As always: any value but HORZ (and now ROWS) is the vertical layout.
    g.layout = LayoutFromName(value).value_or(Layout::Vertical);
    return true;
}

bool SetWidth(Geometry& g, std::string_view value) {
    std::int64_t n = 0;
    if (!InRange(value, 1, MaxWidth, n)) return false;
    g.width = std::int32_t(n);
    return true;
}

bool SetHeight(Geometry& g, std::string_view value) {
    std::int64_t n = 0;
    if (!InRange(value, DotsPerByte, MaxHeight, n) || n % DotsPerByte != 0) return false;
    g.height = std::int32_t(n);
    return true;
}

bool SetBits(Geometry& g, std::string_view value) {
    if (value == "LSB") g.bits = BitOrder::LsbFirst;
    else if (value == "MSB") g.bits = BitOrder::MsbFirst;
    else return false;
    return true;
}

bool SetInvert(Geometry& g, std::string_view value) {
    if (value != "0" && value != "1") return false;
    g.invert = value == "1";
    return true;
}

bool SetScale(Geometry& g, std::string_view value) {
    std::int64_t n = 0;
    if (!InRange(value, 1, MaxScale, n)) return false;
    g.scale = std::int32_t(n);
    return true;
}

bool SetSkip(Geometry& g, std::string_view value) { return InRange(value, 0, MaxSkip, g.skip); }

// POS comes first: the default bit order follows the layout.
constexpr GeometryWord Words[] = {
    {"POS", "VERT, HORZ, ROWS or ESCPOS", SetLayout, false},
    {"WIDTH", "a whole number of dots from 1 to 16384", SetWidth, true},
    {"HEIGHT", "a multiple of 8 from 8 to 4096 (dots per column, with POS=VERT)", SetHeight, true},
    {"BITS", "LSB or MSB", SetBits, true},
    {"INVERT", "1 (or 0)", SetInvert, true},
    {"SCALE", "a whole number from 1 to 16 (pixels per dot)", SetScale, true},
    {"SKIP", "a whole number of bytes from 0 to 16777216", SetSkip, true},
};

std::size_t WordIndex(std::string_view keyword) {
    for (std::size_t i = 0; i < std::size(Words); ++i)
        if (Words[i].keyword == keyword) return i;
    return std::size(Words);
}

struct LayoutNameEntry {
    Layout layout;
    const char* name;
};
constexpr LayoutNameEntry LayoutNames[] = {
    {Layout::Vertical, "VERT"}, {Layout::Horizontal, "HORZ"}, {Layout::Rows, "ROWS"}, {Layout::EscPos, "ESCPOS"}};

// The printer page's defaults: an 80 mm printer's 576 dots, one pixel each.
constexpr std::int32_t EscPosWidth = 576;
constexpr std::int32_t EscPosScale = 1;

}  // namespace

// -------------------------------------------------------------------- rule

ByteStrip StripOfBytes(const Geometry& g) { return {g.layout == Layout::Rows, g.bits == BitOrder::MsbFirst}; }

DotPoint DotOfBit(const Geometry& g, std::uint64_t byteIndex, int bit) {
    const auto i = std::int64_t(byteIndex);
    const int k = PlaceInStrip(g, bit);
    switch (g.layout) {
    case Layout::Horizontal:
        return {i % g.width, (i / g.width) * DotsPerByte + k};
    case Layout::Rows:
        return {(i % BytesPerRow(g)) * DotsPerByte + k, i / BytesPerRow(g)};
    case Layout::Vertical:
    default: {
        const std::int64_t column = BytesPerColumn(g), band = column * g.width;
        const std::int64_t inBand = i % band;
        return {inBand / column, (i / band) * g.height + (inBand % column) * DotsPerByte + k};
    }
    }
}

std::optional<BitPlace> BitOfDot(const Geometry& g, std::int64_t x, std::int64_t y) {
    if (x < 0 || x >= g.width || y < 0) return std::nullopt;
    std::int64_t byte = 0;
    int k = 0;
    switch (g.layout) {
    case Layout::Horizontal:
        byte = (y / DotsPerByte) * g.width + x;
        k = int(y % DotsPerByte);
        break;
    case Layout::Rows:
        byte = y * BytesPerRow(g) + x / DotsPerByte;
        k = int(x % DotsPerByte);
        break;
    case Layout::Vertical:
    default: {
        const std::int64_t column = BytesPerColumn(g), inBand = y % g.height;
        byte = (y / g.height) * column * g.width + x * column + inBand / DotsPerByte;
        k = int(inBand % DotsPerByte);
    }
    }
    return BitPlace{std::uint64_t(byte), PlaceInStrip(g, k)};
}

std::int64_t DotRowsReached(const Geometry& g, std::uint64_t bytes) {
    if (bytes == 0) return 0;
    const auto last = std::int64_t(bytes - 1);
    switch (g.layout) {
    case Layout::Horizontal:
        return (last / g.width + 1) * DotsPerByte;
    case Layout::Rows:
        return last / BytesPerRow(g) + 1;
    case Layout::Vertical:
    default: {
        // A band whose first column is complete reaches its full height.
        const std::int64_t column = BytesPerColumn(g), band = column * g.width;
        const std::int64_t inBand = last % band;
        return (last / band) * g.height + (inBand >= column - 1 ? g.height : (inBand + 1) * DotsPerByte);
    }
    }
}

std::uint64_t BurstBytesFor(const Geometry& g, std::int64_t width, std::int64_t height) {
    width = std::min<std::int64_t>(width, g.width);
    if (width <= 0 || height <= 0) return std::uint64_t(g.skip);
    // The bottom-right dot lies in the last byte in every layout.
    return BitOfDot(g, width - 1, height - 1)->byte + 1 + std::uint64_t(g.skip);
}

DotCell CellOf(const Geometry& g) {
    if (g.scale <= 0) return {2, 4, 2, 2};
    return {g.scale, g.scale, g.scale, g.scale};
}

std::int64_t DotsAcross(const Geometry& g, std::int64_t pixels) {
    const DotCell cell = CellOf(g);
    return pixels <= 0 ? 0 : (pixels + cell.pitchX - 1) / cell.pitchX;
}

std::int64_t DotsDown(const Geometry& g, std::int64_t pixels) {
    const DotCell cell = CellOf(g);
    return pixels <= 0 ? 0 : (pixels + cell.pitchY - 1) / cell.pitchY;
}

// ------------------------------------------------------------------- words

std::span<const GeometryWord> GeometryWords() { return Words; }

void GeometryText::Give(std::string_view keyword, std::string_view value) {
    static_assert(std::size(Words) <= std::size(decltype(values_){}));
    if (const std::size_t index = WordIndex(keyword); index < std::size(Words)) values_[index] = std::string(value);
}

std::optional<Geometry> GeometryText::Resolve(std::string& refusal) const {
    Geometry g;
    g.width = 0;  // until given: as many dots as fill the raster
    for (std::size_t i = 0; i < std::size(Words); ++i) {
        if (i == 1) g.bits = g.layout == Layout::Rows ? BitOrder::MsbFirst : BitOrder::LsbFirst;
        if (!values_[i]) continue;
        const GeometryWord& word = Words[i];
        if (!word.set(g, *values_[i])) {
            refusal = std::string(word.keyword) + "=" + *values_[i] + ": " + std::string(word.keyword) + " takes " +
                      std::string(word.allowed);
            return std::nullopt;
        }
        if (word.general) g.exact = false;
    }
    if (g.layout == Layout::Rows) g.exact = false;
    if (const std::size_t height = WordIndex("HEIGHT"); values_[height] && g.layout != Layout::Vertical) {
        refusal = "HEIGHT=" + *values_[height] + ": HEIGHT is for POS=VERT only (dots per column)";
        return std::nullopt;
    }
    if (g.layout == Layout::EscPos) {
        // The stream's own commands say which bit is which dot.
        for (const char* keyword : {"BITS", "INVERT"})
            if (const std::size_t index = WordIndex(keyword); values_[index]) {
                refusal = std::string(keyword) + "=" + *values_[index] + ": " + keyword +
                          " is not for POS=ESCPOS (the printer's commands fix the bit order)";
                return std::nullopt;
            }
        g.exact = false;
        g.bits = BitOrder::MsbFirst;
        if (g.width == 0) g.width = EscPosWidth;
        if (g.scale == 0) g.scale = EscPosScale;
    }
    if (g.width == 0) g.width = g.exact ? 300 : std::int32_t(SurfaceWidth / CellOf(g).pitchX);
    return g;
}

std::optional<Layout> LayoutFromName(std::string_view name) {
    for (const LayoutNameEntry& entry : LayoutNames)
        if (name == entry.name) return entry.layout;
    return std::nullopt;
}

const char* LayoutName(Layout layout) {
    for (const LayoutNameEntry& entry : LayoutNames)
        if (entry.layout == layout) return entry.name;
    return LayoutNames[0].name;
}

std::optional<std::int64_t> WholeNumber(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}
