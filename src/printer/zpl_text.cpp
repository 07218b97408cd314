// Glyphs are drawn from coverage (the scalable font, a dot where a glyph
// covers at least half of it) or nearest-neighbour from Terminus cells (the
// bitmap fonts), into a mask one line or block of the field's size.
#include "printer/zpl_text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "printer/font.h"
#include "printer/zpl_graphics.h"
#include "zpl_font_data.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace zpl {

namespace {

struct Matrix {
    char name;
    int height, width;
};
constexpr Matrix Matrices[] = {{'A', 9, 5},   {'B', 11, 7},  {'C', 18, 10}, {'D', 18, 10},
                               {'E', 28, 15}, {'F', 26, 13}, {'G', 60, 40}, {'H', 21, 13}};

const Matrix* MatrixOf(char name) {
    for (const Matrix& m : Matrices)
        if (m.name == name) return &m;
    return nullptr;
}

const stbtt_fontinfo& Scalable() {
    static const stbtt_fontinfo info = [] {
        stbtt_fontinfo f{};
        stbtt_InitFont(&f, zpl_font::Scalable, stbtt_GetFontOffsetForIndex(zpl_font::Scalable, 0));
        return f;
    }();
    return info;
}

// A glyph as dots, its left bearing and top from the baseline, its advance.
struct Glyph {
    int left = 0, top = 0, advance = 0;
    DotMask dots{0, 0};
};

int GlyphIndex(std::uint32_t c) {
    const int index = stbtt_FindGlyphIndex(&Scalable(), int(c));
    return index != 0 ? index : stbtt_FindGlyphIndex(&Scalable(), '?');
}

// A glyph's advance from the font's metrics alone, so that a line is
// measured (and refused when too large) before any glyph is drawn.
int ScalableAdvance(std::uint32_t c, int height, int width) {
    const stbtt_fontinfo& font = Scalable();
    const float sy = stbtt_ScaleForPixelHeight(&font, float(height));
    const float sx = width > 0 ? sy * float(width) / float(height) : sy;
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&font, GlyphIndex(c), &advance, &lsb);
    return int(std::lround(advance * sx));
}

// The scalable font's glyphs, kept per thread as they are drawn (labels
// repeat their sizes): at most a few thousand, of 2^25 dots together, then
// started afresh.
const Glyph& ScalableGlyph(std::uint32_t c, int height, int width) {
    thread_local std::map<std::tuple<std::uint32_t, int, int>, Glyph> cache;
    thread_local std::int64_t cachedDots = 0;
    const auto key = std::make_tuple(c, height, width);
    const auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    if (cache.size() > 4096 || cachedDots > (std::int64_t(1) << 25)) cache.clear(), cachedDots = 0;
    const stbtt_fontinfo& font = Scalable();
    const float sy = stbtt_ScaleForPixelHeight(&font, float(height));
    const float sx = width > 0 ? sy * float(width) / float(height) : sy;
    Glyph g;
    int advance = 0, lsb = 0;
    const int index = GlyphIndex(c);
    stbtt_GetGlyphHMetrics(&font, index, &advance, &lsb);
    g.advance = int(std::lround(advance * sx));
    int x0, y0, x1, y1;
    stbtt_GetGlyphBitmapBox(&font, index, sx, sy, &x0, &y0, &x1, &y1);
    const int across = std::max(0, x1 - x0), down = std::max(0, y1 - y0);
    g.left = x0;
    g.top = y0;
    if (across > 0 && down > 0) {
        std::vector<std::uint8_t> coverage(std::size_t(across) * std::size_t(down), 0);
        stbtt_MakeGlyphBitmap(&font, coverage.data(), across, down, across, sx, sy, index);
        g.dots = DotMask(across, down);
        for (int v = 0; v < down; ++v)
            for (int u = 0; u < across; ++u)
                if (coverage[std::size_t(v) * std::size_t(across) + std::size_t(u)] >= 128)
                    g.dots.Row(v)[u / 8] |= std::uint8_t(1u << (u % 8));
    }
    cachedDots += g.dots.Across() * g.dots.Down();
    return cache.emplace(key, std::move(g)).first->second;
}

struct Face {
    Font font;
    int ascent = 0;  // the baseline's row from the line's top

    explicit Face(const Font& f) : font(f) {
        if (font.name == '0') {
            int a, d, gap;
            stbtt_GetFontVMetrics(&Scalable(), &a, &d, &gap);
            ascent = int(std::lround(a * stbtt_ScaleForPixelHeight(&Scalable(), float(font.height))));
        } else {
            ascent = font.height - font.height / 5;  // the matrix's lowest fifth is below the baseline
        }
    }

    int Advance(std::uint32_t c) const {
        if (font.name == '0') return ScalableAdvance(c, font.height, font.width);
        return font.width;
    }

    int Width(const std::u32string& text, std::size_t from, std::size_t to) const {
        int w = 0;
        for (std::size_t i = from; i < to; ++i) w += Advance(text[i]);
        return w;
    }

    // Draws text[from, to) with its line's top at `top`, from dot x on.
    void Draw(DotMask& mask, const std::u32string& text, std::size_t from, std::size_t to, int x, int top) const {
        for (std::size_t i = from; i < to; ++i) {
            if (font.name == '0') DrawScalable(mask, text[i], x, top);
            else DrawBitmap(mask, text[i], x, top);
            x += Advance(text[i]);
        }
    }

    static void Dot(DotMask& mask, std::int64_t x, std::int64_t y) {
        if (x < 0 || y < 0 || x >= mask.Across() || y >= mask.Down()) return;
        mask.Row(y)[x / 8] |= std::uint8_t(1u << (x % 8));
    }

    void DrawScalable(DotMask& mask, std::uint32_t c, int x, int top) const {
        const Glyph& g = ScalableGlyph(c, font.height, font.width);
        PaintMask(mask, g.dots, x + g.left, top + ascent + g.top, Ink::Black);
    }

    void DrawBitmap(DotMask& mask, std::uint32_t c, int x, int top) const {
        // The small matrices from the 9 x 17 cells, the larger from the 12 x 24.
        const printing::Font cells = font.height < 17 ? printing::Font::B : printing::Font::A;
        printing::Glyph g = printing::GlyphOfCodePoint(cells, c);
        if (!g.rows) g = printing::GlyphOfCodePoint(cells, '?');
        if (!g.rows) return;
        // Each dot of the cell covers a region of the glyph's: set when any
        // of it is, so the one-dot strokes survive a smaller matrix.
        for (int v = 0; v < font.height; ++v) {
            const int y0 = v * g.height / font.height, y1 = std::max(y0 + 1, (v + 1) * g.height / font.height);
            for (int u = 0; u < font.width; ++u) {
                const int x0 = u * g.width / font.width, x1 = std::max(x0 + 1, (u + 1) * g.width / font.width);
                bool set = false;
                for (int gy = y0; gy < y1 && !set; ++gy)
                    for (int gx = x0; gx < x1 && !set; ++gx) set = (g.rows[gy] >> gx & 1) != 0;
                if (set) Dot(mask, x + u, top + v);
            }
        }
    }
};

// A field block's lines: where each starts and ends in the text. "\&" ends
// a line; words wrap at spaces to the block's width; a word wider than the
// block stands alone on its line.
struct Line {
    std::size_t from, to;
    bool last;  // of its paragraph: not justified
};

std::vector<Line> Lines(const std::u32string& text, const Face& face, const Block& block) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !(text[end] == '\\' && end + 1 < text.size() && text[end + 1] == '&')) ++end;
        // The paragraph text[start, end) wrapped.
        std::size_t from = start;
        do {
            const int indent = lines.empty() ? 0 : block.hanging;
            std::size_t to = from, lastBreak = std::string::npos;
            int width = indent;
            while (to < end) {
                const int w = face.Advance(text[to]);
                if (width + w > block.width && to > from) break;
                width += w;
                if (text[to] == ' ') lastBreak = to;
                ++to;
            }
            if (to < end && lastBreak != std::string::npos && lastBreak > from) to = lastBreak;
            lines.push_back({from, to, to >= end});
            from = to;
            while (from < end && text[from] == ' ') ++from;
        } while (from < end && lines.size() < 100000);
        if (end >= text.size()) break;
        start = end + 2;
    }
    return lines;
}

}  // namespace

bool KnownFont(char name) { return name == '0' || MatrixOf(name) != nullptr; }

Font BitmapFontSize(char name, int height, int width) {
    const Matrix* m = MatrixOf(name);
    if (!m) return {name, height, width};
    auto magnification = [](int asked, int base) { return std::clamp((asked + base / 2) / base, 1, 10); };
    int my = height > 0 ? magnification(height, m->height) : 0;
    int mx = width > 0 ? magnification(width, m->width) : 0;
    if (my == 0) my = mx ? mx : 1;
    if (mx == 0) mx = my;
    return {name, m->height * my, m->width * mx};
}

bool KnownEncoding(int encoding) { return encoding == 0 || encoding == 13 || encoding == 27 || encoding == 28; }

std::u32string Characters(std::string_view bytes, int encoding) {
    std::u32string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += char32_t(b);
        } else if (encoding == 28) {
            // UTF-8; a malformed sequence is one replacement character a byte.
            const int extra = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
            std::uint32_t c = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : b & 0x1F;
            bool good = extra > 0;
            for (int k = 1; good && k <= extra; ++k) {
                if (i + std::size_t(k) >= bytes.size()) { good = false; break; }
                const auto n = static_cast<unsigned char>(bytes[i + std::size_t(k)]);
                if ((n & 0xC0) != 0x80) good = false;
                c = c << 6 | (n & 0x3F);
            }
            if (good && c >= 0x80 && !(c >= 0xD800 && c < 0xE000) && c <= 0x10FFFF) {
                out += char32_t(c);
                i += std::size_t(extra);
            } else {
                out += char32_t(0xFFFD);
            }
        } else {
            out += char32_t(printing::CodePointOf(encoding == 27 ? 16 : 2, b));
        }
    }
    return out;
}

Text DrawText(const std::u32string& text, const Font& font, const Block& block, std::int64_t maxDots) {
    const Face face(font);
    if (block.width <= 0) {
        const std::int64_t width = face.Width(text, 0, text.size());
        if (width * font.height > maxDots) return {};
        Text out{DotMask(width, font.height), face.ascent};
        face.Draw(out.dots, text, 0, text.size(), 0, 0);
        return out;
    }
    std::vector<Line> lines = Lines(text, face, block);
    // Text beyond the block's last line prints over that line, as on the
    // printer; the lines no text reaches take no room.
    const std::size_t most = std::size_t(std::clamp(block.lines, 1, 9999));
    if (lines.size() > most) {
        lines.resize(most);
        if (!block.cut) lines.back().to = text.size();
    }
    const int count = int(lines.size());
    const std::int64_t pitch = std::max(1, font.height + block.spacing);
    const std::int64_t height = pitch * (count - 1) + font.height;
    if (std::int64_t(block.width) * height > maxDots) return {};
    Text out{DotMask(block.width, height), int(pitch * (count - 1)) + face.ascent};
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const Line& line = lines[n];
        const int indent = n > 0 ? block.hanging : 0;
        const int width = face.Width(text, line.from, line.to);
        int x = indent;
        if (block.justify == 'C') x = (block.width - width) / 2;
        if (block.justify == 'R') x = block.width - width;
        const int top = int(pitch * std::int64_t(n));
        if (block.justify == 'J' && !line.last) {
            // Words spread so the line ends at the block's right edge.
            int spaces = 0;
            for (std::size_t i = line.from; i < line.to; ++i) spaces += text[i] == ' ';
            const int spare = std::max(0, block.width - indent - width);
            int seen = 0;
            for (std::size_t i = line.from; i < line.to; ++i) {
                face.Draw(out.dots, text, i, i + 1, x, top);
                x += face.Advance(text[i]);
                if (text[i] == ' ' && spaces > 0) {
                    ++seen;
                    x += spare * seen / spaces - spare * (seen - 1) / spaces;
                }
            }
        } else {
            face.Draw(out.dots, text, line.from, line.to, x, top);
        }
    }
    return out;
}

}  // namespace zpl
