// Shapes are painted row by row as spans, clipped to the label before any
// dot is touched, so a shape declared far larger than the label costs only
// the label's rows.
#include "printer/zpl_graphics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "codec/base64.h"

#define STBI_ONLY_PNG  // stb_image for its zlib inflater alone
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace zpl {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The graphic's bytes as a mask: each byte eight dots, the leftmost its top bit.
DotMask FromBytes(std::string_view bytes, std::uint64_t total, std::uint64_t perRow) {
    const std::int64_t rows = std::int64_t((total + perRow - 1) / perRow);
    DotMask mask(std::int64_t(perRow) * 8, rows);
    // A byte's leftmost dot is its top bit; a mask's is its lowest.
    static const auto Reversed = [] {
        std::array<std::uint8_t, 256> table{};
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 8; ++k)
                if (b >> k & 1) table[std::size_t(b)] |= std::uint8_t(0x80 >> k);
        return table;
    }();
    const std::size_t n = std::size_t(std::min<std::uint64_t>(bytes.size(), total));
    const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t start = 0, row = 0; start < n; start += std::size_t(perRow), ++row) {
        std::uint8_t* to = mask.Row(std::int64_t(row));
        const std::size_t count = std::min<std::size_t>(std::size_t(perRow), n - start);
        for (std::size_t i = 0; i < count; ++i) to[i] = Reversed[from[start + i]];
    }
    return mask;
}

// :Z64:data:crc or :B64:data:crc, to the graphic's bytes.
std::optional<std::string> Encoded(std::string_view data, std::uint64_t total, std::string& why) {
    const bool z64 = data.substr(0, 5) == ":Z64:";
    data.remove_prefix(5);
    const std::size_t colon = data.find(':');
    const std::string_view text = data.substr(0, colon);
    if (colon != std::string_view::npos) {
        const std::string_view crc = data.substr(colon + 1, 4);
        std::uint32_t given = 0;
        bool good = crc.size() == 4;
        for (const char c : crc) {
            const int v = HexValue(c);
            good = good && v >= 0;
            given = given << 4 | std::uint32_t(std::max(v, 0));
        }
        if (!good) {
            why = "its CRC is not four hexadecimal digits";
            return std::nullopt;
        }
        if (given != Crc16(text)) {
            why = "its CRC does not match its data";
            return std::nullopt;
        }
    } else {
        why = "its data has no CRC";
        return std::nullopt;
    }
    std::optional<std::string> bytes = DecodeBase64(text, Base64End::AtFirstPad);
    if (!bytes) {
        why = "its data is not base64";
        return std::nullopt;
    }
    if (!z64) return bytes;
    std::string out(std::size_t(total), '\0');
    const int got = stbi_zlib_decode_buffer(out.data(), int(out.size()), bytes->data(), int(bytes->size()));
    if (got < 0) {
        why = "its zlib data cannot be inflated within its declared size";
        return std::nullopt;
    }
    out.resize(std::size_t(got));
    return out;
}

// ^GF A's hexadecimal with its compression, to the graphic's bytes.
std::string Hexadecimal(std::string_view data, std::uint64_t total, std::uint64_t perRow) {
    const std::size_t rowBytes = std::size_t(perRow), rowNibbles = rowBytes * 2;
    std::string out;
    out.reserve(std::size_t(total));
    std::string row(rowBytes, '\0'), previous(rowBytes, '\0');
    std::size_t nibble = 0;  // the next one of the row
    auto put = [&](int v) {
        char& b = row[nibble / 2];
        b = nibble % 2 ? char(b | v) : char(v << 4);
        ++nibble;
    };
    // The row ends: its rest is `fill` (0 or 0xF), it is the graphic's next.
    auto endRow = [&](int fill) {
        if (nibble % 2) put(fill);
        std::memset(row.data() + nibble / 2, fill ? 0xFF : 0, rowBytes - nibble / 2);
        out.append(row, 0, std::min<std::size_t>(rowBytes, std::size_t(total) - out.size()));
        previous.swap(row);
        nibble = 0;
    };
    std::uint64_t repeat = 0;
    for (const char c : data) {
        if (out.size() >= total) break;
        if (c >= 'G' && c <= 'Y') {
            repeat += std::uint64_t(c - 'G' + 1);
        } else if (c >= 'g' && c <= 'z') {
            repeat += std::uint64_t(c - 'g' + 1) * 20;
        } else if (c == ',' || c == '!') {
            endRow(c == '!' ? 0xF : 0);
            repeat = 0;
        } else if (c == ':') {
            row = previous;
            nibble = rowNibbles;
            endRow(0);
            repeat = 0;
        } else if (const int v = HexValue(c); v >= 0) {
            for (std::uint64_t n = std::max<std::uint64_t>(repeat, 1); n > 0 && out.size() < total; --n) {
                put(v);
                if (nibble == rowNibbles) endRow(0);
            }
            repeat = 0;
        }
        // Anything else (spaces) is no part of the data.
    }
    if (nibble > 0 && out.size() < total) endRow(0);
    return out;
}

void Span(DotMask& into, std::int64_t y, std::int64_t x0, std::int64_t x1, Ink ink) {
    if (y < 0 || y >= into.Down()) return;
    x0 = std::max<std::int64_t>(x0, 0);
    x1 = std::min<std::int64_t>(x1, into.Across());
    std::uint8_t* row = into.Row(y);
    // Whole bytes in the middle at once.
    for (; x0 < x1 && x0 % 8; ++x0) {
        const std::uint8_t bit = std::uint8_t(1u << (x0 % 8));
        if (ink == Ink::Black) row[x0 / 8] |= bit;
        else if (ink == Ink::White) row[x0 / 8] &= std::uint8_t(~bit);
        else row[x0 / 8] ^= bit;
    }
    for (; x0 + 8 <= x1; x0 += 8) {
        std::uint8_t& b = row[x0 / 8];
        b = ink == Ink::Black ? 0xFF : ink == Ink::White ? 0 : std::uint8_t(~b);
    }
    for (std::int64_t x = x0; x < x1; ++x) {
        const std::uint8_t bit = std::uint8_t(1u << (x % 8));
        if (ink == Ink::Black) row[x / 8] |= bit;
        else if (ink == Ink::White) row[x / 8] &= std::uint8_t(~bit);
        else row[x / 8] ^= bit;
    }
}

// Half the width of a rounded rectangle's row `v` (0 at its top) measured
// from its middle, for corners of radius r: the row's span is
// [middle - half, middle + half).
struct Rounded {
    double w, h, r;
    // The row's span within [0, w).
    std::pair<double, double> RowSpan(double v) const {
        if (r <= 0 || (v >= r && v <= h - r)) return {0, w};
        const double dy = v < r ? r - v : v - (h - r);
        const double dx = r - std::sqrt(std::max(0.0, r * r - dy * dy));
        return {dx, w - dx};
    }
};

}  // namespace

std::uint16_t Crc16(std::string_view text) {
    std::uint16_t crc = 0;
    for (const char c : text) {
        crc ^= std::uint16_t(static_cast<unsigned char>(c) << 8);
        for (int k = 0; k < 8; ++k) crc = std::uint16_t(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return crc;
}

std::optional<DotMask> DecodeGraphic(char format, std::uint64_t total, std::uint64_t perRow, std::string_view data,
                                     std::string& why) {
    if (total == 0 || perRow == 0) {
        why = "it declares no bytes";
        return std::nullopt;
    }
    if (total > ZplGraphicBytes) {
        why = "it declares " + std::to_string(total) + " bytes, more than the " + std::to_string(ZplGraphicBytes) +
              " the printer holds";
        return std::nullopt;
    }
    if (perRow > total) {
        why = "its rows are longer than the graphic";
        return std::nullopt;
    }
    if (data.substr(0, 5) == ":Z64:" || data.substr(0, 5) == ":B64:") {
        std::optional<std::string> bytes = Encoded(data, total, why);
        if (!bytes) return std::nullopt;
        return FromBytes(*bytes, total, perRow);
    }
    if (format == 'A') return FromBytes(Hexadecimal(data, total, perRow), total, perRow);
    if (format == 'B' || format == 'C') return FromBytes(data, total, perRow);
    why = "its format is not A, B or C";
    return std::nullopt;
}

void PaintBox(DotMask& into, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::int64_t t,
              int rounding, Ink ink) {
    if (w <= 0 || h <= 0 || t <= 0) return;
    const double r = std::clamp(rounding, 0, 8) / 8.0 * double(std::min(w, h)) / 2;
    const Rounded outer{double(w), double(h), r};
    const bool filled = 2 * t >= w || 2 * t >= h;
    const Rounded inner{double(w - 2 * t), double(h - 2 * t), std::max(0.0, r - double(t))};
    const std::int64_t top = std::max<std::int64_t>(y, 0), bottom = std::min<std::int64_t>(y + h, into.Down());
    for (std::int64_t row = top; row < bottom; ++row) {
        const double v = double(row - y) + 0.5;
        const auto [a, b] = outer.RowSpan(v);
        const std::int64_t x0 = x + std::llround(a), x1 = x + std::llround(b);
        if (filled || v < double(t) || v > double(h - t)) {
            Span(into, row, x0, x1, ink);
            continue;
        }
        const auto [c, d] = inner.RowSpan(v - double(t));
        Span(into, row, x0, x + t + std::llround(c), ink);
        Span(into, row, x + t + std::llround(d), x1, ink);
    }
}

void PaintEllipse(DotMask& into, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::int64_t t,
                  Ink ink) {
    if (w <= 0 || h <= 0 || t <= 0) return;
    const double a = w / 2.0, b = h / 2.0, ia = a - double(t), ib = b - double(t);
    const std::int64_t top = std::max<std::int64_t>(y, 0), bottom = std::min<std::int64_t>(y + h, into.Down());
    for (std::int64_t row = top; row < bottom; ++row) {
        const double dy = double(row - y) + 0.5 - b;
        const double half = a * std::sqrt(std::max(0.0, 1 - dy * dy / (b * b)));
        const std::int64_t x0 = x + std::llround(a - half), x1 = x + std::llround(a + half);
        if (ia <= 0 || ib <= 0 || std::abs(dy) >= ib) {
            Span(into, row, x0, x1, ink);
            continue;
        }
        const double inner = ia * std::sqrt(std::max(0.0, 1 - dy * dy / (ib * ib)));
        Span(into, row, x0, x + std::llround(a - inner), ink);
        Span(into, row, x + std::llround(a + inner), x1, ink);
    }
}

void PaintDiagonal(DotMask& into, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::int64_t t,
                   bool rising, Ink ink) {
    if (w <= 0 || h <= 0 || t <= 0) return;
    const std::int64_t top = std::max<std::int64_t>(y, 0), bottom = std::min<std::int64_t>(y + h, into.Down());
    const double run = double(std::max<std::int64_t>(w - t, 0));
    for (std::int64_t row = top; row < bottom; ++row) {
        const double v = (double(row - y) + 0.5) / double(h);
        const double from = rising ? run * (1 - v) : run * v;
        const std::int64_t x0 = x + std::llround(from);
        Span(into, row, x0, x0 + t, ink);
    }
}

namespace {

inline std::uint64_t Load(const std::uint8_t* at) {
    std::uint64_t w;
    std::memcpy(&w, at, 8);
    return w;
}
inline void Apply(std::uint8_t* at, std::uint64_t bits, Ink ink) {
    std::uint64_t w = Load(at);
    if (ink == Ink::Black) w |= bits;
    else if (ink == Ink::White) w &= ~bits;
    else w ^= bits;
    std::memcpy(at, &w, 8);
}

}  // namespace

void PaintMask(DotMask& into, const DotMask& dots, std::int64_t x, std::int64_t y, Ink ink) {
    if (x >= 0 && x + dots.Across() <= into.Across()) {
        // Wholly inside across: a word of the mask at a time, shifted into
        // the two words of the row it falls on (rows are whole words, and a
        // mask's bits past its width are never set).
        const std::int64_t top = std::max<std::int64_t>(y, 0), bottom = std::min(y + dots.Down(), into.Down());
        const std::int64_t words = (dots.Across() + 63) / 64, shift = x % 64, first = x / 64;
        const std::int64_t intoWords = std::int64_t(into.Stride() / 8);
        for (std::int64_t row = top; row < bottom; ++row) {
            const std::uint8_t* from = dots.Row(row - y);
            std::uint8_t* to = into.Row(row);
            for (std::int64_t i = 0; i < words; ++i) {
                const std::uint64_t bits = Load(from + 8 * i);
                if (!bits) continue;
                Apply(to + 8 * (first + i), bits << shift, ink);
                if (shift && first + i + 1 < intoWords) Apply(to + 8 * (first + i + 1), bits >> (64 - shift), ink);
            }
        }
        return;
    }
    const std::int64_t top = std::max<std::int64_t>(y, 0), bottom = std::min<std::int64_t>(y + dots.Down(), into.Down());
    const std::int64_t left = std::max<std::int64_t>(x, 0), right = std::min<std::int64_t>(x + dots.Across(), into.Across());
    for (std::int64_t row = top; row < bottom; ++row) {
        const std::uint8_t* from = dots.Row(row - y);
        std::uint8_t* to = into.Row(row);
        for (std::int64_t col = left; col < right; ++col) {
            const std::int64_t u = col - x;
            if (!(from[u / 8] >> (u % 8) & 1)) continue;
            const std::uint8_t bit = std::uint8_t(1u << (col % 8));
            if (ink == Ink::Black) to[col / 8] |= bit;
            else if (ink == Ink::White) to[col / 8] &= std::uint8_t(~bit);
            else to[col / 8] ^= bit;
        }
    }
}

DotMask Turned(DotMask dots, char orientation) {
    const std::int64_t w = dots.Across(), h = dots.Down();
    if (orientation != 'R' && orientation != 'I' && orientation != 'B') return dots;
    const bool quarter = orientation != 'I';
    DotMask out(quarter ? h : w, quarter ? w : h);
    for (std::int64_t v = 0; v < h; ++v) {
        const std::uint8_t* row = dots.Row(v);
        for (std::int64_t u = 0; u < w; ++u) {
            if (!(row[u / 8] >> (u % 8) & 1)) continue;
            std::int64_t x, y;
            if (orientation == 'R') x = h - 1 - v, y = u;
            else if (orientation == 'I') x = w - 1 - u, y = h - 1 - v;
            else x = v, y = w - 1 - u;
            out.Row(y)[x / 8] |= std::uint8_t(1u << (x % 8));
        }
    }
    return out;
}

}  // namespace zpl
