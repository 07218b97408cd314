// The page-addressed monochrome controllers: SSD1306, SSD1309, SH1106,
// ST7567, UC1701X. One byte of RAM is 8 dots of a column, LSB on top; every
// parameter arrives as a command byte after its opcode.
#include <algorithm>

#include "panel/controller.h"

namespace panel {
namespace {

enum Op : std::uint8_t {
    Skip, ColumnLow, ColumnHigh, MemoryMode, ColumnRange, PageRange, StartLine, SegRemap, EntireOn, Invert,
    Multiplex, DisplayOff, DisplayOn, Page, ComScan, DisplayOffset, Reset, ScrollOff, ScrollOn,
};

// The rows all three command sets share, with the same meaning and counts.
#define PAGE_COMMON                                           \
    {0x00, 0x0F, 0, "SETLOWCOLUMN", ColumnLow},               \
    {0x40, 0x7F, 0, "SETSTARTLINE", StartLine},               \
    {0x81, 0x81, 1, "SETCONTRAST", Skip},                     \
    {0xA4, 0xA5, 0, "DISPLAYALLON", EntireOn},                \
    {0xA6, 0xA7, 0, "INVERTDISPLAY", Invert},                 \
    {0xAE, 0xAE, 0, "DISPLAYOFF", DisplayOff},                \
    {0xAF, 0xAF, 0, "DISPLAYON", DisplayOn},                  \
    {0xE3, 0xE3, 0, "NOP", Skip}

// SSD1306 and SSD1309 (the SSD1309 takes the same commands, less the charge pump).
constexpr CommandRow Ssd1306Commands[] = {
    PAGE_COMMON,
    {0x10, 0x17, 0, "SETHIGHCOLUMN", ColumnHigh},
    {0x20, 0x20, 1, "MEMORYMODE", MemoryMode},
    {0x21, 0x21, 2, "COLUMNADDR", ColumnRange},
    {0x22, 0x22, 2, "PAGEADDR", PageRange},
    {0x26, 0x27, 6, "HSCROLL", Skip},
    {0x29, 0x2A, 5, "VHSCROLL", Skip},
    {0x2E, 0x2E, 0, "DEACTIVATESCROLL", ScrollOff},
    {0x2F, 0x2F, 0, "ACTIVATESCROLL", ScrollOn},
    {0x8D, 0x8D, 1, "CHARGEPUMP", Skip},
    {0xA0, 0xA1, 0, "SEGREMAP", SegRemap},
    {0xA3, 0xA3, 2, "VSCROLLAREA", Skip},
    {0xA8, 0xA8, 1, "SETMULTIPLEX", Multiplex},
    {0xB0, 0xB7, 0, "SETPAGE", Page},
    {0xC0, 0xCF, 0, "COMSCAN", ComScan},
    {0xD3, 0xD3, 1, "SETDISPLAYOFFSET", DisplayOffset},
    {0xD5, 0xD5, 1, "SETDISPLAYCLOCKDIV", Skip},
    {0xD9, 0xD9, 1, "SETPRECHARGE", Skip},
    {0xDA, 0xDA, 1, "SETCOMPINS", Skip},
    {0xDB, 0xDB, 1, "SETVCOMDETECT", Skip},
};

constexpr CommandRow Sh1106Commands[] = {
    PAGE_COMMON,
    {0x10, 0x1F, 0, "SETHIGHCOLUMN", ColumnHigh},
    {0x30, 0x33, 0, "PUMPVOLTAGE", Skip},
    {0xA0, 0xA1, 0, "SEGREMAP", SegRemap},
    {0xA8, 0xA8, 1, "SETMULTIPLEX", Multiplex},
    {0xAD, 0xAD, 1, "DCDC", Skip},
    {0xB0, 0xB7, 0, "SETPAGE", Page},
    {0xC0, 0xCF, 0, "COMSCAN", ComScan},
    {0xD3, 0xD3, 1, "SETDISPLAYOFFSET", DisplayOffset},
    {0xD5, 0xD5, 1, "SETDISPLAYCLOCKDIV", Skip},
    {0xD9, 0xD9, 1, "SETPRECHARGE", Skip},
    {0xDA, 0xDA, 1, "SETCOMPINS", Skip},
    {0xDB, 0xDB, 1, "SETVCOMDETECT", Skip},
    {0xE0, 0xE0, 0, "READMODIFYWRITE", Skip},
    {0xEE, 0xEE, 0, "END", Skip},
};

// ST7567 and UC1701X: the ST7565 command set (no display offset or
// multiplex command; the COM direction is C0/C8).
constexpr CommandRow St7567Commands[] = {
    PAGE_COMMON,
    {0x10, 0x1F, 0, "SETHIGHCOLUMN", ColumnHigh},
    {0x20, 0x27, 0, "REGULATIONRATIO", Skip},
    {0x28, 0x2F, 0, "POWERCONTROL", Skip},
    {0xA0, 0xA1, 0, "SEGDIRECTION", SegRemap},
    {0xA2, 0xA3, 0, "SETBIAS", Skip},
    {0xAC, 0xAD, 0, "STATICINDICATOR", Skip},
    {0xB0, 0xB8, 0, "SETPAGE", Page},
    {0xC0, 0xCF, 0, "COMDIRECTION", ComScan},
    {0xE0, 0xE0, 0, "READMODIFYWRITE", Skip},
    {0xE2, 0xE2, 0, "RESET", Reset},
    {0xEE, 0xEE, 0, "END", Skip},
    {0xF8, 0xF8, 1, "BOOSTERRATIO", Skip},
};

class PageController final : public Controller {
public:
    PageController(const PanelKind& kind, std::span<const CommandRow> table, int columns, bool hasRanges)
        : Controller(kind, table, false), columns_(columns), hasRanges_(hasRanges) {
        Resize(columns, Rows, columns, Rows);
        ResetState();
    }

    std::int64_t CellShownAt(int x, int y) const override {
        const int column = remap_ ? columns_ - 1 - x : x;
        const int row = RowOfCom(y, Rows, offset_, mux_, comReverse_, startLine_);
        if (column < 0 || column >= columns_ || row < 0) return -1;
        return std::int64_t(row) * columns_ + column;
    }
    std::int64_t CellOfAddress(int x, int y) const override {
        if (x < 0 || x >= columns_ || y < 0 || y >= Rows) return -1;
        return std::int64_t(y) * columns_ + x;
    }

private:
    static constexpr int Rows = 64;
    int columns_;
    bool hasRanges_;
    int mode_ = 2;  // 0 horizontal, 1 vertical, 2 page addressing
    int column_ = 0, page_ = 0;
    int columnStart_ = 0, columnEnd_ = 0, pageStart_ = 0, pageEnd_ = 7;
    int startLine_ = 0, offset_ = 0, mux_ = Rows;
    bool remap_ = false, comReverse_ = false;

    void ResetState() {
        mode_ = 2;
        column_ = page_ = 0;
        columnStart_ = 0;
        columnEnd_ = columns_ - 1;
        pageStart_ = 0;
        pageEnd_ = 7;
        startLine_ = offset_ = 0;
        mux_ = Rows;
        remap_ = comReverse_ = false;
        on_ = false;
        asleep_ = false;
        inverted_ = allOn_ = false;
    }

    void Execute(const CommandRow& row, std::uint8_t op, std::span<const std::uint8_t> p) override {
        switch (Op(row.op)) {
        case Skip: case ScrollOff: case ScrollOn: return;
        case ColumnLow: column_ = (column_ & 0xF0) | (op & 0x0F); break;
        case ColumnHigh: column_ = ((op & 0x0F) << 4) | (column_ & 0x0F); break;
        case MemoryMode: mode_ = p[0] & 3; if (mode_ == 3) mode_ = 2; return;
        case ColumnRange:
            columnStart_ = std::min(p[0] & 0x7F, columns_ - 1);
            columnEnd_ = std::min(p[1] & 0x7F, columns_ - 1);
            column_ = columnStart_;
            break;
        case PageRange:
            pageStart_ = p[0] & 7;
            pageEnd_ = p[1] & 7;
            page_ = pageStart_;
            break;
        case StartLine: startLine_ = op & 0x3F; Changed(); return;
        case SegRemap: remap_ = op & 1; Changed(); return;
        case EntireOn: allOn_ = op & 1; Changed(); return;
        case Invert: inverted_ = op & 1; Changed(); return;
        case Multiplex: mux_ = std::max(16, std::min(Rows, (p[0] & 0x3F) + 1)); Changed(); return;
        case DisplayOff: on_ = false; Changed(); return;
        case DisplayOn: on_ = true; Changed(); return;
        case Page: page_ = op & 0x0F; break;  // page 8: the ST7567's icon row, not on the glass
        case ComScan: comReverse_ = op & 0x08; Changed(); return;
        case DisplayOffset: offset_ = p[0] & 0x3F; Changed(); return;
        case Reset: ResetState(); Changed(); return;
        }
        WritesBelongToThis();
    }

    void Pixel(std::uint8_t byte) override {
        if (column_ < columns_ && page_ < 8) WritePageByte(column_, page_, byte);
        Advance();
    }

    void Advance() {
        if (!hasRanges_ || mode_ == 2) {
            // Page addressing: along the page; the SSD1306 wraps at the
            // column range's end, the others stop counting at their last column.
            if (hasRanges_) column_ = column_ >= columnEnd_ ? columnStart_ : column_ + 1;
            else if (column_ < columns_) ++column_;
            return;
        }
        if (mode_ == 0) {
            if (column_ >= columnEnd_) {
                column_ = columnStart_;
                page_ = page_ >= pageEnd_ ? pageStart_ : page_ + 1;
            } else {
                ++column_;
            }
        } else {
            if (page_ >= pageEnd_) {
                page_ = pageStart_;
                column_ = column_ >= columnEnd_ ? columnStart_ : column_ + 1;
            } else {
                ++page_;
            }
        }
    }
};

}  // namespace

std::unique_ptr<Controller> MakePageController(const PanelKind& kind) {
    switch (kind.variant) {
    case 0: case 1: return std::make_unique<PageController>(kind, Ssd1306Commands, 128, true);
    case 2: return std::make_unique<PageController>(kind, Sh1106Commands, 132, false);
    default: return std::make_unique<PageController>(kind, St7567Commands, 132, false);
    }
}

}  // namespace panel
