// The colour OLED controllers: SSD1331 (96 x 64, parameters as command
// bytes, data straight to RAM, drawing commands of its own) and SSD1351
// (128 x 128, parameters as data, write RAM 0x5C). Remap (0xA0) chooses the
// address increment, column remap, colour order, COM scan and colour depth.
#include <algorithm>
#include <cstdlib>

#include "panel/controller.h"

namespace panel {
namespace {

enum Op : std::uint8_t {
    Skip, ColumnRange, RowRange, WriteRam, Remap, StartLine, Offset, ModeNormal, ModeAllOn, ModeAllOff, ModeInverse,
    Multiplex, DisplayOff, DisplayOn, DrawLine, DrawRect, Copy, ClearWindow, Fill,
};

constexpr CommandRow Ssd1331Commands[] = {
    {0x15, 0x15, 2, "SETCOLUMN", ColumnRange}, {0x21, 0x21, 7, "DRAWLINE", DrawLine},
    {0x22, 0x22, 10, "DRAWRECT", DrawRect}, {0x23, 0x23, 6, "COPY", Copy}, {0x24, 0x24, 4, "DIMWINDOW", Skip},
    {0x25, 0x25, 4, "CLEARWINDOW", ClearWindow}, {0x26, 0x26, 1, "FILL", Fill}, {0x27, 0x27, 5, "SCROLLSETUP", Skip},
    {0x2E, 0x2F, 0, "SCROLL", Skip}, {0x75, 0x75, 2, "SETROW", RowRange}, {0x81, 0x83, 1, "CONTRAST", Skip},
    {0x87, 0x87, 1, "MASTERCURRENT", Skip}, {0x8A, 0x8C, 1, "PRECHARGESPEED", Skip}, {0xA0, 0xA0, 1, "SETREMAP", Remap},
    {0xA1, 0xA1, 1, "STARTLINE", StartLine}, {0xA2, 0xA2, 1, "DISPLAYOFFSET", Offset},
    {0xA4, 0xA4, 0, "NORMALDISPLAY", ModeNormal}, {0xA5, 0xA5, 0, "ALLON", ModeAllOn},
    {0xA6, 0xA6, 0, "ALLOFF", ModeAllOff}, {0xA7, 0xA7, 0, "INVERSEDISPLAY", ModeInverse},
    {0xA8, 0xA8, 1, "MUXRATIO", Multiplex}, {0xAD, 0xAD, 1, "MASTERCONFIG", Skip},
    {0xAE, 0xAE, 0, "DISPLAYOFF", DisplayOff}, {0xAF, 0xAF, 0, "DISPLAYON", DisplayOn},
    {0xB0, 0xB1, 1, "POWERSAVE", Skip}, {0xB3, 0xB3, 1, "CLOCKDIV", Skip}, {0xB8, 0xB8, 32, "GREYTABLE", Skip},
    {0xB9, 0xB9, 0, "DEFAULTGREYTABLE", Skip}, {0xBB, 0xBB, 1, "PRECHARGEV", Skip}, {0xBC, 0xBD, 0, "NOP", Skip},
    {0xBE, 0xBE, 1, "VCOMH", Skip}, {0xE3, 0xE3, 0, "NOP", Skip}, {0xFD, 0xFD, 1, "LOCK", Skip},
};

constexpr CommandRow Ssd1351Commands[] = {
    {0x15, 0x15, 2, "SETCOLUMN", ColumnRange}, {0x5C, 0x5C, 0, "WRITERAM", WriteRam},
    {0x75, 0x75, 2, "SETROW", RowRange}, {0x96, 0x96, 5, "HSCROLL", Skip}, {0x9E, 0x9F, 0, "SCROLL", Skip},
    {0xA0, 0xA0, 1, "SETREMAP", Remap}, {0xA1, 0xA1, 1, "STARTLINE", StartLine},
    {0xA2, 0xA2, 1, "DISPLAYOFFSET", Offset}, {0xA4, 0xA4, 0, "ALLOFF", ModeAllOff},
    {0xA5, 0xA5, 0, "ALLON", ModeAllOn}, {0xA6, 0xA6, 0, "NORMALDISPLAY", ModeNormal},
    {0xA7, 0xA7, 0, "INVERSEDISPLAY", ModeInverse}, {0xAB, 0xAB, 1, "FUNCTIONSELECT", Skip},
    {0xAE, 0xAE, 0, "DISPLAYOFF", DisplayOff}, {0xAF, 0xAF, 0, "DISPLAYON", DisplayOn},
    {0xB1, 0xB1, 1, "PRECHARGE", Skip}, {0xB2, 0xB2, 3, "ENHANCEMENT", Skip}, {0xB3, 0xB3, 1, "CLOCKDIV", Skip},
    {0xB4, 0xB4, 3, "SETVSL", Skip}, {0xB5, 0xB5, 1, "GPIO", Skip}, {0xB6, 0xB6, 1, "PRECHARGE2", Skip},
    {0xB8, 0xB8, 63, "GREYTABLE", Skip}, {0xB9, 0xB9, 0, "DEFAULTGREYTABLE", Skip},
    {0xBB, 0xBB, 1, "PRECHARGEV", Skip}, {0xBE, 0xBE, 1, "VCOMH", Skip}, {0xC1, 0xC1, 3, "CONTRASTABC", Skip},
    {0xC7, 0xC7, 1, "MASTERCONTRAST", Skip}, {0xCA, 0xCA, 1, "MUXRATIO", Multiplex}, {0xFD, 0xFD, 1, "LOCK", Skip},
};

class ColourController final : public Controller {
public:
    ColourController(const PanelKind& kind, bool ssd1351)
        : Controller(kind, ssd1351 ? std::span<const CommandRow>(Ssd1351Commands) : Ssd1331Commands, ssd1351),
          ssd1351_(ssd1351), width_(ssd1351 ? 128 : 96), height_(ssd1351 ? 128 : 64) {
        Resize(width_, height_, width_, height_);
        columnEnd_ = width_ - 1;
        rowEnd_ = height_ - 1;
        mux_ = height_;
        asleep_ = false;
    }

    std::int64_t CellShownAt(int x, int y) const override {
        if (x < 0 || x >= width_ || y < 0 || y >= height_) return -1;
        const int column = columnRemap_ ? width_ - 1 - x : x;
        const int row = RowOfCom(y, height_, offset_, mux_, comRemap_, startLine_);
        return row < 0 ? -1 : std::int64_t(row) * width_ + column;
    }
    std::int64_t CellOfAddress(int x, int y) const override {
        if (x < 0 || x >= width_ || y < 0 || y >= height_) return -1;
        return std::int64_t(y) * width_ + x;
    }

private:
    bool ssd1351_;
    int width_, height_;
    int columnStart_ = 0, columnEnd_ = 0, rowStart_ = 0, rowEnd_ = 0, column_ = 0, row_ = 0;
    int startLine_ = 0, offset_ = 0, mux_ = 0;
    bool vertical_ = false, columnRemap_ = false, comRemap_ = false, fill_ = false;
    int depth_ = 1;  // A[7:6]: 0 256 colours, 1 65k, 2 65k format 2 (SSD1331) / 262k (SSD1351)
    std::uint8_t pixel_[3] = {};
    int have_ = 0;

    void Execute(const CommandRow& row, std::uint8_t, std::span<const std::uint8_t> p) override {
        switch (Op(row.op)) {
        case Skip: return;
        case ColumnRange:
            columnStart_ = std::min(p[0] & 0x7F, width_ - 1);
            columnEnd_ = std::min(p[1] & 0x7F, width_ - 1);
            column_ = columnStart_;
            have_ = 0;
            break;
        case RowRange:
            rowStart_ = std::min(p[0] & 0x7F, height_ - 1);
            rowEnd_ = std::min(p[1] & 0x7F, height_ - 1);
            row_ = rowStart_;
            have_ = 0;
            break;
        case WriteRam: column_ = columnStart_; row_ = rowStart_; have_ = 0; break;
        case Remap:
            vertical_ = p[0] & 0x01;
            columnRemap_ = p[0] & 0x02;
            bgr_ = p[0] & 0x04;
            comRemap_ = p[0] & 0x10;
            depth_ = p[0] >> 6;
            Changed();
            return;
        case StartLine: startLine_ = p[0] % height_; Changed(); return;
        case Offset: offset_ = p[0] % height_; Changed(); return;
        case ModeNormal: allOn_ = allOff_ = inverted_ = false; Changed(); return;
        case ModeAllOn: allOn_ = true; allOff_ = inverted_ = false; Changed(); return;
        case ModeAllOff: allOff_ = true; allOn_ = inverted_ = false; Changed(); return;
        case ModeInverse: inverted_ = true; allOn_ = allOff_ = false; Changed(); return;
        case Multiplex: mux_ = std::clamp((p[0] & 0x7F) + 1, 16, height_); Changed(); return;
        case DisplayOff: on_ = false; Changed(); return;
        case DisplayOn: on_ = true; Changed(); return;
        case Fill: fill_ = p[0] & 1; return;
        case DrawLine: DrawLineOf(p); return;
        case DrawRect: DrawRectOf(p); return;
        case Copy: CopyOf(p); return;
        case ClearWindow: Rect(p[0], p[1], p[2], p[3], Cell{0, PixelFormat::Rgb565}); return;
        }
        if (!ssd1351_ || row.op == WriteRam) WritesBelongToThis();
    }

    // The drawing commands' colours: 6-bit C (red), B (green), A (blue)
    // levels, shown as the 65k format shows them.
    static Cell ColourOf(std::uint8_t c, std::uint8_t b, std::uint8_t a) {
        return Cell{std::uint32_t(c & 0x3F) << 18 | std::uint32_t(b & 0x3F) << 10 | std::uint32_t(a & 0x3F) << 2,
                    PixelFormat::Rgb666};
    }

    void Rect(int x0, int y0, int x1, int y1, Cell cell) {
        for (int y = std::max(0, y0); y <= std::min(y1, height_ - 1); ++y)
            for (int x = std::max(0, x0); x <= std::min(x1, width_ - 1); ++x) Write(CellOfAddress(x, y), cell);
        Changed();
    }

    void DrawLineOf(std::span<const std::uint8_t> p) {
        int x0 = p[0], y0 = p[1];
        const int x1 = p[2], y1 = p[3];
        const Cell cell = ColourOf(p[4], p[5], p[6]);
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        for (int err = dx + dy;;) {
            Write(CellOfAddress(x0, y0), cell);
            if (x0 == x1 && y0 == y1) break;
            const int e2 = 2 * err;
            if (e2 >= dy) { err += dy; x0 += sx; }
            if (e2 <= dx) { err += dx; y0 += sy; }
        }
        Changed();
    }

    void DrawRectOf(std::span<const std::uint8_t> p) {
        const Cell line = ColourOf(p[4], p[5], p[6]), inside = ColourOf(p[7], p[8], p[9]);
        if (fill_) Rect(p[0], p[1], p[2], p[3], inside);
        Rect(p[0], p[1], p[2], p[1], line);
        Rect(p[0], p[3], p[2], p[3], line);
        Rect(p[0], p[1], p[0], p[3], line);
        Rect(p[2], p[1], p[2], p[3], line);
    }

    void CopyOf(std::span<const std::uint8_t> p) {
        const int x0 = p[0], y0 = p[1], x1 = std::min<int>(p[2], width_ - 1), y1 = std::min<int>(p[3], height_ - 1);
        const int tx = p[4], ty = p[5];
        if (x0 > x1 || y0 > y1) return;
        std::vector<Cell> block;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) block.push_back(CellAt(CellOfAddress(x, y)));
        std::size_t i = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) Write(CellOfAddress(tx + x - x0, ty + y - y0), block[i++]);
        Changed();
    }

    void Pixel(std::uint8_t byte) override {
        if (ssd1351_ && !WritesOpen()) return;
        pixel_[have_++] = byte;
        const int need = depth_ == 0 ? 1 : (depth_ >= 2 && ssd1351_) || depth_ == 2 ? 3 : 2;
        if (have_ < need) return;
        have_ = 0;
        if (need == 1) Put(Cell{pixel_[0], PixelFormat::Rgb332});
        else if (need == 2) Put(Cell{std::uint32_t(pixel_[0]) << 8 | pixel_[1], PixelFormat::Rgb565});
        else Put(ColourOf(pixel_[0], pixel_[1], pixel_[2]));  // three bytes of 6-bit levels
    }

    void Put(Cell cell) {
        Write(CellOfAddress(column_, row_), cell);
        if (vertical_) {
            if (row_ >= rowEnd_) { row_ = rowStart_; column_ = column_ >= columnEnd_ ? columnStart_ : column_ + 1; }
            else ++row_;
        } else {
            if (column_ >= columnEnd_) { column_ = columnStart_; row_ = row_ >= rowEnd_ ? rowStart_ : row_ + 1; }
            else ++column_;
        }
    }
};

}  // namespace

std::unique_ptr<Controller> MakeColourController(const PanelKind& kind) {
    return std::make_unique<ColourController>(kind, kind.variant == 1);
}

}  // namespace panel
