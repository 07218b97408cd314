// Spans first: every shape is rows of them.
#include "printer/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace printing {

namespace {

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

}  // namespace printing
