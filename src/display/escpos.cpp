// The printer page: a small interpreter over the stream. Images are placed
// through the geometry's own placement (PlaceGeometryDots) in the geometry
// of their data (escpos_images.h), then stamped into the line or the page
// at the printer's dot proportions; everything works on rows of bits.
#include "display/escpos.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "display/escpos_images.h"
#include "display/painter.h"
#include "display/pixel_buffer.h"
#include "display/placement.h"

// Rows of bits are read and written as little-endian 64-bit words.
static_assert(std::endian::native == std::endian::little);

using namespace escpos;

namespace {

constexpr int CellWidth = 12;
constexpr int LineHeight = 24;  // the font's cell and every column image
constexpr int DefaultSpacing = 30;
// Raster images are placed this many rows at a time, so a tall image
// needs no mask of its own size.
constexpr std::int64_t RasterChunkRows = 64;

// ------------------------------------------------------------------ font

// A plain 5 x 8 font for 0x20-0x7E: five columns a glyph, bit 0 on top,
// row 7 for descenders. Drawn 2 dots wide and 3 high, it fills 10 x 24 of
// the 12 x 24 cell.
constexpr std::uint8_t Font[95][5] = {
    {0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x5F, 0x00, 0x00}, {0x00, 0x07, 0x00, 0x07, 0x00},
    {0x14, 0x7F, 0x14, 0x7F, 0x14}, {0x24, 0x2A, 0x7F, 0x2A, 0x12}, {0x23, 0x13, 0x08, 0x64, 0x62},
    {0x36, 0x49, 0x55, 0x22, 0x50}, {0x00, 0x05, 0x03, 0x00, 0x00}, {0x00, 0x1C, 0x22, 0x41, 0x00},
    {0x00, 0x41, 0x22, 0x1C, 0x00}, {0x08, 0x2A, 0x1C, 0x2A, 0x08}, {0x08, 0x08, 0x3E, 0x08, 0x08},
    {0x00, 0xA0, 0x60, 0x00, 0x00}, {0x08, 0x08, 0x08, 0x08, 0x08}, {0x00, 0x60, 0x60, 0x00, 0x00},
    {0x20, 0x10, 0x08, 0x04, 0x02}, {0x3E, 0x51, 0x49, 0x45, 0x3E}, {0x00, 0x42, 0x7F, 0x40, 0x00},
    {0x42, 0x61, 0x51, 0x49, 0x46}, {0x21, 0x41, 0x45, 0x4B, 0x31}, {0x18, 0x14, 0x12, 0x7F, 0x10},
    {0x27, 0x45, 0x45, 0x45, 0x39}, {0x3C, 0x4A, 0x49, 0x49, 0x30}, {0x01, 0x71, 0x09, 0x05, 0x03},
    {0x36, 0x49, 0x49, 0x49, 0x36}, {0x06, 0x49, 0x49, 0x29, 0x1E}, {0x00, 0x36, 0x36, 0x00, 0x00},
    {0x00, 0xB6, 0x76, 0x00, 0x00}, {0x08, 0x14, 0x22, 0x41, 0x00}, {0x14, 0x14, 0x14, 0x14, 0x14},
    {0x00, 0x41, 0x22, 0x14, 0x08}, {0x02, 0x01, 0x51, 0x09, 0x06}, {0x32, 0x49, 0x79, 0x41, 0x3E},
    {0x7E, 0x11, 0x11, 0x11, 0x7E}, {0x7F, 0x49, 0x49, 0x49, 0x36}, {0x3E, 0x41, 0x41, 0x41, 0x22},
    {0x7F, 0x41, 0x41, 0x22, 0x1C}, {0x7F, 0x49, 0x49, 0x49, 0x41}, {0x7F, 0x09, 0x09, 0x09, 0x01},
    {0x3E, 0x41, 0x49, 0x49, 0x7A}, {0x7F, 0x08, 0x08, 0x08, 0x7F}, {0x00, 0x41, 0x7F, 0x41, 0x00},
    {0x20, 0x40, 0x41, 0x3F, 0x01}, {0x7F, 0x08, 0x14, 0x22, 0x41}, {0x7F, 0x40, 0x40, 0x40, 0x40},
    {0x7F, 0x02, 0x0C, 0x02, 0x7F}, {0x7F, 0x04, 0x08, 0x10, 0x7F}, {0x3E, 0x41, 0x41, 0x41, 0x3E},
    {0x7F, 0x09, 0x09, 0x09, 0x06}, {0x3E, 0x41, 0x51, 0x21, 0x5E}, {0x7F, 0x09, 0x19, 0x29, 0x46},
    {0x46, 0x49, 0x49, 0x49, 0x31}, {0x01, 0x01, 0x7F, 0x01, 0x01}, {0x3F, 0x40, 0x40, 0x40, 0x3F},
    {0x1F, 0x20, 0x40, 0x20, 0x1F}, {0x3F, 0x40, 0x38, 0x40, 0x3F}, {0x63, 0x14, 0x08, 0x14, 0x63},
    {0x07, 0x08, 0x70, 0x08, 0x07}, {0x61, 0x51, 0x49, 0x45, 0x43}, {0x00, 0x7F, 0x41, 0x41, 0x00},
    {0x02, 0x04, 0x08, 0x10, 0x20}, {0x00, 0x41, 0x41, 0x7F, 0x00}, {0x04, 0x02, 0x01, 0x02, 0x04},
    {0x80, 0x80, 0x80, 0x80, 0x80}, {0x00, 0x01, 0x02, 0x04, 0x00}, {0x20, 0x54, 0x54, 0x54, 0x78},
    {0x7F, 0x48, 0x44, 0x44, 0x38}, {0x38, 0x44, 0x44, 0x44, 0x20}, {0x38, 0x44, 0x44, 0x48, 0x7F},
    {0x38, 0x54, 0x54, 0x54, 0x18}, {0x08, 0x7E, 0x09, 0x01, 0x02}, {0x18, 0xA4, 0xA4, 0xA4, 0x7C},
    {0x7F, 0x08, 0x04, 0x04, 0x78}, {0x00, 0x44, 0x7D, 0x40, 0x00}, {0x40, 0x80, 0x84, 0x7D, 0x00},
    {0x7F, 0x10, 0x28, 0x44, 0x00}, {0x00, 0x41, 0x7F, 0x40, 0x00}, {0x7C, 0x04, 0x18, 0x04, 0x78},
    {0x7C, 0x08, 0x04, 0x04, 0x78}, {0x38, 0x44, 0x44, 0x44, 0x38}, {0xFC, 0x24, 0x24, 0x24, 0x18},
    {0x18, 0x24, 0x24, 0x24, 0xFC}, {0x7C, 0x08, 0x04, 0x04, 0x08}, {0x48, 0x54, 0x54, 0x54, 0x24},
    {0x04, 0x3F, 0x44, 0x40, 0x20}, {0x3C, 0x40, 0x40, 0x20, 0x7C}, {0x1C, 0x20, 0x40, 0x20, 0x1C},
    {0x3C, 0x40, 0x30, 0x40, 0x3C}, {0x44, 0x28, 0x10, 0x28, 0x44}, {0x1C, 0xA0, 0xA0, 0xA0, 0x7C},
    {0x44, 0x64, 0x54, 0x4C, 0x44}, {0x00, 0x08, 0x36, 0x41, 0x00}, {0x00, 0x00, 0x7F, 0x00, 0x00},
    {0x00, 0x41, 0x36, 0x08, 0x00}, {0x08, 0x04, 0x08, 0x10, 0x08},
};

// Each glyph as the 24 rows of its cell, bit x = dot x of the cell.
using GlyphRows = std::array<std::uint64_t, LineHeight>;
constexpr std::array<GlyphRows, 95> Glyphs = [] {
    std::array<GlyphRows, 95> glyphs{};
    for (int c = 0; c < 95; ++c)
        for (int column = 0; column < 5; ++column)
            for (int row = 0; row < 8; ++row)
                if (Font[c][column] >> row & 1)
                    for (int k = 0; k < 3; ++k) glyphs[std::size_t(c)][std::size_t(row * 3 + k)] |= 3ull << (1 + 2 * column);
    return glyphs;
}();

// ------------------------------------------------------------ bit rows

std::uint64_t LoadWord(const std::uint8_t* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}

void OrWord(std::uint8_t* at, std::uint64_t bits) {
    const std::uint64_t word = LoadWord(at) | bits;
    std::memcpy(at, &word, 8);
}

// ORs `count` bits of a row padded to whole words into `row` (`across`
// dots wide, padded likewise) from dot x on; bits past `across` are dropped.
void OrBits(std::uint8_t* row, std::int64_t across, std::int64_t x, const std::uint8_t* bits, std::int64_t count) {
    count = std::min(count, across - x);
    for (std::int64_t i = 0; i < count; i += 64) {
        const std::int64_t n = std::min<std::int64_t>(64, count - i);
        std::uint64_t word = LoadWord(bits + i / 8);
        if (n < 64) word &= (1ull << n) - 1;
        if (word == 0) continue;
        const std::int64_t at = x + i;
        const int shift = int(at % 64);
        std::uint8_t* target = row + (at / 64) * 8;
        OrWord(target, word << shift);
        if (shift + n > 64) OrWord(target + 8, word >> (64 - shift));
    }
}

// Every bit twice: byte b becomes the 16 bits of Doubled[b].
constexpr std::array<std::uint16_t, 256> Doubled = [] {
    std::array<std::uint16_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k)
            if (b >> k & 1) table[std::size_t(b)] |= std::uint16_t(3u << (2 * k));
    return table;
}();

// Where stamped rows go: a row of the target, or nothing where it is cut.
struct RowTarget {
    std::int64_t across;
    std::uint8_t* (*row)(void* context, std::int64_t y);
    void* context;
};

// ORs the first `rows` rows of `source` into the target at (x, y), each dot
// size.width x size.height.
void Stamp(const DotMask& source, std::int64_t rows, RowTarget target, std::int64_t x, std::int64_t y, DotSize size) {
    const std::int64_t across = std::min(source.Across(), (target.across - x + size.width - 1) / size.width);
    if (across <= 0) return;
    std::vector<std::uint8_t> wide;
    if (size.width == 2) wide.resize(source.Stride() * 2);
    for (std::int64_t r = 0; r < rows; ++r) {
        const std::uint8_t* bits = source.Row(r);
        if (size.width == 2) {
            for (std::size_t b = 0; b < source.Stride(); ++b) {
                const std::uint16_t pair = Doubled[bits[b]];
                wide[2 * b] = std::uint8_t(pair);
                wide[2 * b + 1] = std::uint8_t(pair >> 8);
            }
            bits = wide.data();
        }
        for (int k = 0; k < size.height; ++k)
            if (std::uint8_t* row = target.row(target.context, y + r * size.height + k))
                OrBits(row, target.across, x, bits, across * size.width);
    }
}

// --------------------------------------------------------------- reader

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool AtEnd() const { return at_ >= bytes_.size(); }
    std::size_t Left() const { return bytes_.size() - at_; }
    int Next() { return static_cast<unsigned char>(bytes_[at_++]); }
    // The byte k places ahead, or -1 past the end.
    int Peek(std::size_t k = 0) const {
        return at_ + k < bytes_.size() ? static_cast<unsigned char>(bytes_[at_ + k]) : -1;
    }
    // Up to n bytes: fewer where the burst ends.
    std::string_view Take(std::uint64_t n) {
        const std::size_t count = std::size_t(std::min<std::uint64_t>(n, Left()));
        const std::string_view taken = bytes_.substr(at_, count);
        at_ += count;
        return taken;
    }
    void Skip(std::uint64_t n) { Take(n); }
    // A parameter byte, 0 past the end (the command is then cut anyway).
    int Param() { return AtEnd() ? 0 : Next(); }
    int Param16() {
        const int low = Param();
        return low | Param() << 8;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// ------------------------------------------------- commands skipped by length

// Parameter bytes after the command byte of the fixed-length commands that
// draw nothing here.
struct FixedCommand {
    char introducer;
    char command;
    int parameters;
};
constexpr FixedCommand FixedCommands[] = {
    {ESC, ' ', 1}, {ESC, '!', 1}, {ESC, '%', 1}, {ESC, '-', 1}, {ESC, '<', 0}, {ESC, '=', 1}, {ESC, '?', 1},
    {ESC, 'E', 1}, {ESC, 'G', 1}, {ESC, 'L', 0}, {ESC, 'M', 1}, {ESC, 'R', 1}, {ESC, 'S', 0}, {ESC, 'T', 1},
    {ESC, 'U', 1}, {ESC, 'V', 1}, {ESC, 'W', 8}, {ESC, 'c', 2}, {ESC, 'e', 1}, {ESC, 'i', 0}, {ESC, 'm', 0},
    {ESC, 'p', 3}, {ESC, 'r', 1}, {ESC, 't', 1}, {ESC, 'u', 1}, {ESC, 'v', 0}, {ESC, '{', 1},
    {GS, '!', 1},  {GS, '$', 2},  {GS, '/', 1},  {GS, ':', 0},  {GS, 'B', 1},  {GS, 'H', 1},  {GS, 'I', 1},
    {GS, 'P', 2},  {GS, 'T', 1},  {GS, '\\', 2}, {GS, '^', 3},  {GS, 'a', 1},  {GS, 'b', 1},  {GS, 'c', 0},
    {GS, 'f', 1},  {GS, 'g', 4},  {GS, 'h', 1},  {GS, 'j', 1},  {GS, 'r', 1},  {GS, 'w', 1},
    {FS, '!', 1},  {FS, '&', 0},  {FS, '-', 1},  {FS, '.', 0},  {FS, '2', 74}, {FS, 'C', 1},  {FS, 'S', 2},
    {FS, 'W', 1},  {FS, 'p', 2},
};

std::optional<int> FixedParameters(int introducer, int command) {
    for (const FixedCommand& entry : FixedCommands)
        if (entry.introducer == char(introducer) && static_cast<unsigned char>(entry.command) == command)
            return entry.parameters;
    return std::nullopt;
}

// The variable-length commands that draw nothing; false when the command
// is not one of them (nothing is then taken).
bool SkipVariable(Reader& in, int introducer, int command) {
    if (command == '(') {  // ESC ( x, GS ( x, FS ( x: pL pH and that many bytes
        in.Skip(1);
        in.Skip(std::uint64_t(in.Param16()));
        return true;
    }
    if (introducer == GS && command == '8') {  // GS 8 x: four length bytes
        in.Skip(1);
        const std::uint64_t low = std::uint64_t(in.Param16());
        in.Skip(low | std::uint64_t(in.Param16()) << 16);
        return true;
    }
    if (introducer == ESC && command == 'D') {  // tab positions up to NUL
        while (!in.AtEnd() && in.Next() != 0) {
        }
        return true;
    }
    if (introducer == ESC && command == '&') {  // user-defined characters
        const int y = in.Param(), first = in.Param(), last = in.Param();
        for (int c = first; c <= last && !in.AtEnd(); ++c) in.Skip(std::uint64_t(y) * std::uint64_t(in.Param()));
        return true;
    }
    if (introducer == GS && command == '*') {  // downloaded bit image
        const int x = in.Param(), y = in.Param();
        in.Skip(std::uint64_t(x) * std::uint64_t(y) * 8);
        return true;
    }
    if (introducer == FS && command == 'q') {  // NV bit images
        for (int n = in.Param(); n > 0 && !in.AtEnd(); --n) {
            const std::uint64_t x = std::uint64_t(in.Param16()), y = std::uint64_t(in.Param16());
            in.Skip(x * y * 8);
        }
        return true;
    }
    if (introducer == GS && command == 'V') {  // cut; the feeding forms take n
        const int m = in.Param();
        if (m == 65 || m == 66 || m == 97 || m == 98 || m == 103 || m == 104) in.Skip(1);
        return true;
    }
    if (introducer == GS && command == 'k') {  // barcode
        const int m = in.Param();
        if (m <= 6) {
            while (!in.AtEnd() && in.Next() != 0) {
            }
        } else {
            in.Skip(std::uint64_t(in.Param()));
        }
        return true;
    }
    return false;
}

// -------------------------------------------------------------- printer

// A raster stored by GS ( L function 112, waiting for function 50.
struct StoredRaster {
    std::string_view data;
    std::int32_t width = 0;
    std::int64_t rows = 0;
    DotSize size{1, 1};
};

class Printer {
public:
    Printer(std::int32_t width, std::int64_t rowsKept)
        : width_(std::max(width, 0)), rowsKept_(std::max<std::int64_t>(rowsKept, 0)), page_(width_, 0),
          line_(0, 0) {
        Initialise();
    }

    void Run(std::string_view stream) {
        Reader in(stream);
        while (!in.AtEnd()) {
            const int byte = in.Next();
            switch (byte) {
            case LF: PrintLine(spacing_); break;
            case CR: break;
            case ESC: Esc(in); break;
            case GS: Gs(in); break;
            case FS: Fs(in); break;
            case DLE: Dle(in); break;
            default:
                if (byte >= 0x20) Character(byte);
                break;
            }
        }
        if (lineInked_) PrintLine(0);
    }

    EscPosPage Finish() {
        page_.Resize(std::min(page_.Down(), rowsKept_));
        return EscPosPage{width_, std::max(y_, bottom_), std::move(page_)};
    }

private:
    // -------------------------------------------------------- settings

    void Initialise() {
        spacing_ = DefaultSpacing;
        justification_ = 0;
        margin_ = 0;
        areaWidth_ = width_;
        stored_ = StoredRaster{};
        ClearLine();
    }

    std::int64_t AreaLeft() const { return std::min<std::int64_t>(margin_, width_); }
    std::int64_t AreaWidth() const { return std::min<std::int64_t>(areaWidth_, width_ - AreaLeft()); }

    // Free room before an item `used` dots wide, by the justification.
    std::int64_t JustifiedShift(std::int64_t area, std::int64_t used) const {
        const std::int64_t free = std::max<std::int64_t>(area - used, 0);
        return justification_ == 1 ? free / 2 : justification_ == 2 ? free : 0;
    }

    // ------------------------------------------------------------ line

    void ClearLine() {
        lineStarted_ = lineInked_ = false;
        lineX_ = 0;
    }

    // The line takes the printable area as it is when its first item comes.
    void StartLine() {
        if (lineStarted_) return;
        lineStarted_ = true;
        lineLeft_ = AreaLeft();
        const std::int64_t across = AreaWidth();
        if (line_.Across() != across)
            line_ = DotMask(across, LineHeight);
        else
            std::fill_n(line_.Row(0), line_.Stride() * LineHeight, std::uint8_t(0));
    }

    RowTarget LineTarget() {
        return {line_.Across(),
                [](void* self, std::int64_t y) -> std::uint8_t* {
                    DotMask& line = static_cast<Printer*>(self)->line_;
                    return y >= 0 && y < line.Down() ? line.Row(y) : nullptr;
                },
                this};
    }

    RowTarget PageTarget() {
        return {width_,
                [](void* self, std::int64_t y) -> std::uint8_t* {
                    Printer& printer = *static_cast<Printer*>(self);
                    if (y < 0 || y >= printer.rowsKept_) return nullptr;
                    if (y >= printer.page_.Down()) printer.page_.Resize(y + 1);
                    return printer.page_.Row(y);
                },
                this};
    }

    // Prints the line at the top of the current line, then feeds.
    void PrintLine(std::int64_t feed) {
        if (lineInked_) {
            const std::int64_t used = std::min(lineX_, line_.Across());
            const std::int64_t shift = JustifiedShift(line_.Across(), used);
            // The line's dots move right by the shift; the target ends
            // where the line's area ends, so nothing spills past it.
            RowTarget target = PageTarget();
            target.across = std::min<std::int64_t>(width_, lineLeft_ + line_.Across());
            Stamp(line_, LineHeight, target, lineLeft_ + shift, y_, {1, 1});
            bottom_ = std::max(bottom_, y_ + LineHeight);
        }
        ClearLine();
        y_ += feed;
    }

    void Character(int byte) {
        if (lineStarted_ && lineX_ > 0 && lineX_ + CellWidth > line_.Across()) PrintLine(spacing_);
        StartLine();
        lineInked_ = true;
        if (byte <= 0x7E) {
            const GlyphRows& glyph = Glyphs[std::size_t(byte - 0x20)];
            for (int r = 0; r < LineHeight; ++r) {
                std::uint8_t bits[8];
                std::memcpy(bits, &glyph[std::size_t(r)], 8);
                OrBits(line_.Row(r), line_.Across(), lineX_, bits, CellWidth);
            }
        }
        lineX_ += CellWidth;
    }

    // ESC * m nL nH d...: a column image in the line, cut at its right end.
    void ColumnImage(Reader& in, const ColumnMode& mode) {
        const int columns = in.Param16();
        const std::string_view data = in.Take(std::uint64_t(ColumnImageBytes(mode, columns)));
        StartLine();
        lineInked_ = true;
        const std::int64_t perColumn = mode.dotsPerColumn / 8;
        const std::int64_t present = (std::int64_t(data.size()) + perColumn - 1) / perColumn;
        const std::int64_t room = (line_.Across() - lineX_ + mode.dot.width - 1) / mode.dot.width;
        DotMask image(std::min(present, room), mode.dotsPerColumn);
        PlaceGeometryDots(image, data, ColumnImageGeometry(mode, columns));
        Stamp(image, image.Down(), LineTarget(), lineX_, 0, mode.dot);
        lineX_ += std::int64_t(columns) * mode.dot.width;
    }

    // A raster image printed at once, from the top of the current line.
    void RasterImage(std::string_view data, std::int32_t widthDots, std::int64_t rows, DotSize size) {
        if (lineInked_) PrintLine(spacing_);
        ClearLine();
        const std::int64_t perRow = (std::int64_t(widthDots) + 7) / 8;
        if (perRow == 0 || rows == 0) return;
        rows = std::min(rows, (std::int64_t(data.size()) + perRow - 1) / perRow);
        const std::int64_t area = AreaWidth();
        const std::int64_t x = AreaLeft() + JustifiedShift(area, std::int64_t(widthDots) * size.width);
        RowTarget target = PageTarget();
        target.across = AreaLeft() + area;
        const std::int64_t room = (target.across - x + size.width - 1) / size.width;
        const Geometry geometry = RasterImageGeometry(widthDots);
        for (std::int64_t top = 0; top < rows && room > 0 && y_ + top * size.height < rowsKept_;
             top += RasterChunkRows) {
            DotMask chunk(std::min<std::int64_t>(room, widthDots), std::min(RasterChunkRows, rows - top));
            PlaceGeometryDots(chunk, data.substr(std::size_t(top * perRow)), geometry);
            Stamp(chunk, chunk.Down(), target, x, y_ + top * size.height, size);
        }
        y_ += rows * size.height;
        bottom_ = std::max(bottom_, y_);
    }

    // GS ( L / GS 8 L: the body after the length bytes.
    void Graphics(std::string_view body) {
        Reader in(body);
        const int m = in.Param(), function = in.Param();
        if (m != '0' || body.size() < 2) return;
        if (function == 112) {
            const int tone = in.Param(), bx = in.Param(), by = in.Param(), colour = in.Param();
            const int width = in.Param16(), rows = in.Param16();
            if (body.size() < 10 || tone != '0' || colour != '1' || bx < 1 || bx > 2 || by < 1 || by > 2) return;
            stored_ = StoredRaster{body.substr(10), width, rows, {bx, by}};
        } else if (function == 50 || function == 2) {
            // Printing empties the store.
            const StoredRaster raster = std::exchange(stored_, StoredRaster{});
            RasterImage(raster.data, raster.width, raster.rows, raster.size);
        }
    }

    // ------------------------------------------------------- commands

    void Esc(Reader& in) {
        if (in.AtEnd()) return;
        const int command = in.Next();
        switch (command) {
        case '@': Initialise(); return;
        case '2': spacing_ = DefaultSpacing; return;
        case '3': spacing_ = in.Param(); return;
        case 'J': PrintLine(in.Param()); return;
        case 'd': PrintLine(std::int64_t(in.Param()) * spacing_); return;
        case 'a': {
            const int n = in.Param();
            if (!lineStarted_ && ((n >= 0 && n <= 2) || (n >= 48 && n <= 50))) justification_ = n % 48;
            return;
        }
        case '$': MoveTo(in.Param16()); return;
        case '\\': MoveTo(lineX_ + std::int16_t(in.Param16())); return;
        case '*':
            if (const auto mode = ColumnModeOf(in.Peek())) {
                in.Next();
                ColumnImage(in, *mode);
            }
            return;
        default: SkipOther(in, ESC, command); return;
        }
    }

    void Gs(Reader& in) {
        if (in.AtEnd()) return;
        const int command = in.Next();
        if (command == 'v' && in.Peek() == '0') {
            in.Next();
            const int m = in.Param(), perRow = in.Param16(), rows = in.Param16();
            const std::string_view data = in.Take(std::uint64_t(perRow) * std::uint64_t(rows));
            if (const auto size = RasterDotSize(m)) RasterImage(data, perRow * 8, rows, *size);
            return;
        }
        if (command == '(' && in.Peek() == 'L') {
            in.Next();
            Graphics(in.Take(std::uint64_t(in.Param16())));
            return;
        }
        if (command == '8' && in.Peek() == 'L') {
            in.Next();
            const std::uint64_t low = std::uint64_t(in.Param16());
            Graphics(in.Take(low | std::uint64_t(in.Param16()) << 16));
            return;
        }
        if (command == 'L' || command == 'W') {
            const int n = in.Param16();
            if (lineStarted_) return;
            (command == 'L' ? margin_ : areaWidth_) = n;
            return;
        }
        SkipOther(in, GS, command);
    }

    void Fs(Reader& in) {
        if (!in.AtEnd()) SkipOther(in, FS, in.Next());
    }

    // DLE EOT n, DLE ENQ n and DLE DC4 fn ...: real-time requests.
    void Dle(Reader& in) {
        const int command = in.Peek();
        if (command == 0x04 || command == 0x05) {
            in.Skip(2);
        } else if (command == 0x14) {
            in.Next();
            const int function = in.Param();
            in.Skip(function == 7 ? 1 : function == 8 ? 7 : 2);
        }
    }

    // A command that draws nothing: skipped by its length when known, else
    // just its introducer and command byte (already taken).
    void SkipOther(Reader& in, int introducer, int command) {
        if (const auto parameters = FixedParameters(introducer, command)) {
            in.Skip(std::uint64_t(*parameters));
            return;
        }
        SkipVariable(in, introducer, command);
    }

    // ESC $ / ESC \: a position outside the printable area is ignored.
    void MoveTo(std::int64_t x) {
        StartLine();
        if (x >= 0 && x < line_.Across()) lineX_ = x;
    }

    std::int32_t width_;
    std::int64_t rowsKept_;
    DotMask page_;
    std::int64_t y_ = 0;       // top of the current line
    std::int64_t bottom_ = 0;  // below the lowest printed row

    int spacing_ = DefaultSpacing;
    int justification_ = 0;
    std::int64_t margin_ = 0, areaWidth_ = 0;
    StoredRaster stored_;

    DotMask line_;
    bool lineStarted_ = false, lineInked_ = false;
    std::int64_t lineLeft_ = 0, lineX_ = 0;
};

}  // namespace

EscPosPage PrintEscPos(std::string_view burst, const Geometry& geometry, std::int64_t rowsKept) {
    burst.remove_prefix(std::size_t(std::min<std::uint64_t>(std::uint64_t(geometry.skip), burst.size())));
    Printer printer(geometry.width, rowsKept);
    printer.Run(burst);
    return printer.Finish();
}

std::string EscPosPixelBuffer(const EscPosPage& page, const Geometry& geometry) {
    const DotCell cell = CellOf(geometry);
    const std::int64_t width = std::int64_t(page.width) * cell.pitchX;
    const std::int64_t height = std::min<std::int64_t>(std::max<std::int64_t>(page.height, 1) * cell.pitchY, INT32_MAX);
    return PaintDots(page.dots, cell, std::int32_t(width), std::int32_t(height));
}

std::string EscPosRasterPicture(std::string_view burst, const Geometry& geometry) {
    const EscPosPage page = PrintEscPos(burst, geometry, DotsDown(geometry, SurfaceHeight));
    return PaintDots(page.dots, CellOf(geometry), SurfaceWidth, SurfaceHeight);
}
