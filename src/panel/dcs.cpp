// The MIPI DCS TFT controllers: ST7735, ST7789, ILI9341, ILI9486, ILI9488,
// GC9A01. Parameters arrive as data bytes after the command; a window
// (CASET, RASET) is filled by RAMWR and RAMWRC through MADCTL's row/column
// exchange and mirrors, in the colour mode COLMOD set. The vendor commands
// (power, frame rate, gamma) are named with their parameter counts and
// skipped; a command's surplus data is dropped as the controller drops it.
#include <algorithm>

#include "panel/controller.h"

namespace panel {
namespace {

enum Op : std::uint8_t {
    Skip, Reset, SleepIn, SleepOut, PartialOn, NormalOn, InvertOff, InvertOn, DisplayOff, DisplayOn,
    ColumnSet, RowSet, MemoryWrite, MemoryWriteContinue, PartialArea, ScrollDefine, MemoryAccess, ScrollStart,
    PixelFormatSet, IdleOff, IdleOn,
};

// The DCS commands every one of them takes.
#define DCS_COMMON                                         \
    {0x00, 0x00, 0, "NOP", Skip},                          \
    {0x01, 0x01, 0, "SWRESET", Reset},                     \
    {0x10, 0x10, 0, "SLPIN", SleepIn},                     \
    {0x11, 0x11, 0, "SLPOUT", SleepOut},                   \
    {0x12, 0x12, 0, "PTLON", PartialOn},                   \
    {0x13, 0x13, 0, "NORON", NormalOn},                    \
    {0x20, 0x20, 0, "INVOFF", InvertOff},                  \
    {0x21, 0x21, 0, "INVON", InvertOn},                    \
    {0x26, 0x26, 1, "GAMSET", Skip},                       \
    {0x28, 0x28, 0, "DISPOFF", DisplayOff},                \
    {0x29, 0x29, 0, "DISPON", DisplayOn},                  \
    {0x2A, 0x2A, 4, "CASET", ColumnSet},                   \
    {0x2B, 0x2B, 4, "RASET", RowSet},                      \
    {0x2C, 0x2C, 0, "RAMWR", MemoryWrite},                 \
    {0x30, 0x30, 4, "PTLAR", PartialArea},                 \
    {0x33, 0x33, 6, "VSCRDEF", ScrollDefine},              \
    {0x34, 0x34, 0, "TEOFF", Skip},                        \
    {0x35, 0x35, 1, "TEON", Skip},                         \
    {0x36, 0x36, 1, "MADCTL", MemoryAccess},               \
    {0x37, 0x37, 2, "VSCSAD", ScrollStart},                \
    {0x38, 0x38, 0, "IDMOFF", IdleOff},                    \
    {0x39, 0x39, 0, "IDMON", IdleOn},                      \
    {0x3A, 0x3A, 1, "COLMOD", PixelFormatSet},             \
    {0x3C, 0x3C, 0, "RAMWRC", MemoryWriteContinue}

constexpr CommandRow St7735Commands[] = {
    DCS_COMMON,
    {0xB1, 0xB2, 3, "FRMCTR", Skip}, {0xB3, 0xB3, 6, "FRMCTR3", Skip}, {0xB4, 0xB4, 1, "INVCTR", Skip},
    {0xB6, 0xB6, 2, "DISSET5", Skip}, {0xC0, 0xC0, 3, "PWCTR1", Skip}, {0xC1, 0xC1, 1, "PWCTR2", Skip},
    {0xC2, 0xC4, 2, "PWCTR", Skip}, {0xC5, 0xC5, 1, "VMCTR1", Skip}, {0xE0, 0xE1, 16, "GMCTR", Skip},
    {0xFC, 0xFC, 2, "PWCTR6", Skip},
};
constexpr CommandRow St7789Commands[] = {
    DCS_COMMON,
    {0xB0, 0xB0, 2, "RAMCTRL", Skip}, {0xB2, 0xB2, 5, "PORCTRL", Skip}, {0xB7, 0xB7, 1, "GCTRL", Skip},
    {0xBB, 0xBB, 1, "VCOMS", Skip}, {0xC0, 0xC0, 1, "LCMCTRL", Skip}, {0xC2, 0xC2, 1, "VDVVRHEN", Skip},
    {0xC3, 0xC4, 1, "VRHS", Skip}, {0xC6, 0xC6, 1, "FRCTRL2", Skip}, {0xD0, 0xD0, 2, "PWCTRL1", Skip},
    {0xE0, 0xE1, 14, "GAMCTRL", Skip},
};
constexpr CommandRow Ili9341Commands[] = {
    DCS_COMMON,
    {0xB1, 0xB1, 2, "FRMCTR1", Skip}, {0xB4, 0xB4, 1, "INVTR", Skip}, {0xB6, 0xB6, 3, "DISCTRL", Skip},
    {0xC0, 0xC1, 1, "PWCTR", Skip}, {0xC5, 0xC5, 2, "VMCTR1", Skip}, {0xC7, 0xC7, 1, "VMCTR2", Skip},
    {0xCB, 0xCB, 5, "PWCTRA", Skip}, {0xCF, 0xCF, 3, "PWCTRB", Skip}, {0xE0, 0xE1, 15, "GMCTR", Skip},
    {0xE8, 0xE8, 3, "DTCA", Skip}, {0xEA, 0xEA, 2, "DTCB", Skip}, {0xED, 0xED, 4, "PWSEQ", Skip},
    {0xEF, 0xEF, 3, "EF", Skip}, {0xF2, 0xF2, 1, "EN3G", Skip}, {0xF7, 0xF7, 1, "PUMPRC", Skip},
};
constexpr CommandRow Ili9486Commands[] = {
    DCS_COMMON,
    {0xB0, 0xB0, 1, "IFMODE", Skip}, {0xB1, 0xB1, 2, "FRMCTR1", Skip}, {0xB4, 0xB4, 1, "INVTR", Skip},
    {0xB6, 0xB6, 3, "DISCTRL", Skip}, {0xC0, 0xC0, 2, "PWCTRL1", Skip}, {0xC1, 0xC1, 2, "PWCTRL2", Skip},
    {0xC2, 0xC2, 1, "PWCTRL3", Skip}, {0xC5, 0xC5, 4, "VMCTRL", Skip}, {0xE0, 0xE1, 15, "GAMCTRL", Skip},
    {0xE9, 0xE9, 1, "SETIMAGE", Skip}, {0xF7, 0xF7, 4, "ADJCTRL3", Skip},
};
constexpr CommandRow Gc9a01Commands[] = {
    DCS_COMMON,
    {0x62, 0x63, 12, "62", Skip}, {0x64, 0x64, 7, "64", Skip}, {0x66, 0x67, 10, "66", Skip},
    {0x70, 0x70, 9, "70", Skip}, {0x74, 0x74, 7, "74", Skip}, {0x84, 0x8F, 1, "84", Skip},
    {0x90, 0x90, 4, "90", Skip}, {0x98, 0x98, 2, "98", Skip}, {0xAE, 0xAE, 1, "AE", Skip},
    {0xB6, 0xB6, 2, "DISCTRL", Skip}, {0xBC, 0xBF, 1, "BC", Skip}, {0xC3, 0xC4, 1, "VREG1", Skip},
    {0xC9, 0xC9, 1, "VREG2", Skip}, {0xCD, 0xCD, 1, "CD", Skip}, {0xDF, 0xDF, 3, "DF", Skip},
    {0xE1, 0xE1, 2, "E1", Skip}, {0xE8, 0xE8, 1, "FRAMERATE", Skip}, {0xEB, 0xEB, 1, "EB", Skip},
    {0xED, 0xED, 2, "ED", Skip}, {0xEF, 0xEF, 0, "INTER2", Skip}, {0xF0, 0xF3, 6, "GAMMA", Skip},
    {0xFE, 0xFE, 0, "INTER1", Skip}, {0xFF, 0xFF, 3, "FF", Skip},
};

struct DcsModel {
    std::span<const CommandRow> table;
    int width, height;  // the frame memory
    int paramBytes;
};

DcsModel ModelOf(int variant) {
    switch (variant) {
    case 0: return {St7735Commands, 132, 162, 1};
    case 1: return {St7789Commands, 240, 320, 1};
    case 2: return {Ili9341Commands, 240, 320, 1};
    // The ILI9486 as the common 3.5" boards wire it: a 16-bit shift register
    // in front, so each parameter is a word whose low byte counts.
    case 3: return {Ili9486Commands, 320, 480, 2};
    case 4: return {Ili9486Commands, 320, 480, 1};
    default: return {Gc9a01Commands, 240, 240, 1};
    }
}

class DcsController final : public Controller {
public:
    DcsController(const PanelKind& kind, const DcsModel& model)
        : Controller(kind, model.table, true, model.paramBytes), width_(model.width), height_(model.height) {
        Resize(width_, height_, width_, height_);
        ResetState();
    }

    std::int64_t CellShownAt(int x, int y) const override {
        if (x < 0 || x >= width_ || y < 0 || y >= height_) return -1;
        if (partial_ && !(partialStart_ <= partialEnd_ ? (y >= partialStart_ && y <= partialEnd_)
                                                        : (y >= partialStart_ || y <= partialEnd_)))
            return -1;
        int line = y;
        if (scrollArea_ > 0 && y >= topFixed_ && y < topFixed_ + scrollArea_)
            line = topFixed_ + (y - topFixed_ + std::max(0, scrollStart_ - topFixed_)) % scrollArea_;
        return std::int64_t(line) * width_ + x;
    }

    // MADCTL: MV exchanges the window's columns and rows, then MX mirrors the
    // memory's columns and MY its rows.
    std::int64_t CellOfAddress(int c, int r) const override {
        int x = c, y = r;
        if (madctl_ & 0x20) std::swap(x, y);
        if (madctl_ & 0x40) x = width_ - 1 - x;
        if (madctl_ & 0x80) y = height_ - 1 - y;
        if (x < 0 || x >= width_ || y < 0 || y >= height_) return -1;
        return std::int64_t(y) * width_ + x;
    }

private:
    int width_, height_;
    std::uint8_t madctl_ = 0, colmod_ = 0x66;
    int columnStart_ = 0, columnEnd_ = 0, rowStart_ = 0, rowEnd_ = 0;
    int column_ = 0, row_ = 0;
    bool partial_ = false;
    int partialStart_ = 0, partialEnd_ = 0;
    int topFixed_ = 0, scrollArea_ = 0, scrollStart_ = 0;
    std::uint8_t pixel_[3] = {};
    int have_ = 0;
    bool filled_ = true;  // the open write's window has been filled (or none is open)

    bool MidWrite() const override { return WritesOpen() && !filled_; }

    void ResetState() {
        madctl_ = 0;
        colmod_ = 0x66;
        columnStart_ = rowStart_ = 0;
        columnEnd_ = width_ - 1;
        rowEnd_ = height_ - 1;
        column_ = row_ = 0;
        partial_ = false;
        partialStart_ = 0;
        partialEnd_ = height_ - 1;
        topFixed_ = scrollStart_ = 0;
        scrollArea_ = height_;
        on_ = false;
        asleep_ = true;
        inverted_ = false;
        bgr_ = false;
        have_ = 0;
    }

    int BytesPerPixel() const {
        switch (colmod_ & 7) {
        case 5: return 2;   // 16 bits, RGB565 big-endian
        case 3: return 3;   // 12 bits: two pixels in three bytes
        default: return 3;  // 18 bits: a byte a channel, the top six bits
        }
    }

    void Execute(const CommandRow& row, std::uint8_t, std::span<const std::uint8_t> p) override {
        auto word = [&](int i) { return int(p[std::size_t(i)]) << 8 | p[std::size_t(i) + 1]; };
        switch (Op(row.op)) {
        case Skip: case IdleOff: case IdleOn: return;
        case Reset: ResetState(); Changed(); return;
        case SleepIn: Set(asleep_, true); return;
        case SleepOut: Set(asleep_, false); return;
        case PartialOn: Set(partial_, true); return;
        case NormalOn:
            if (!partial_ && scrollArea_ == height_ && topFixed_ == 0 && scrollStart_ == 0) return;
            partial_ = false;
            scrollArea_ = height_;
            topFixed_ = scrollStart_ = 0;
            Changed();
            return;
        case InvertOff: Set(inverted_, false); return;
        case InvertOn: Set(inverted_, true); return;
        case DisplayOff: Set(on_, false); return;
        case DisplayOn: Set(on_, true); return;
        case ColumnSet: columnStart_ = word(0); columnEnd_ = word(2); return;
        case RowSet: rowStart_ = word(0); rowEnd_ = word(2); return;
        case MemoryWrite:
            column_ = columnStart_;
            row_ = rowStart_;
            [[fallthrough]];
        case MemoryWriteContinue:
            have_ = 0;
            filled_ = false;
            WritesBelongToThis();
            return;
        case PartialArea: partialStart_ = word(0) % height_; partialEnd_ = word(2) % height_; Changed(); return;
        case ScrollDefine: {
            const int top = word(0), area = word(2);
            if (top + area <= height_ && area > 0) { topFixed_ = top; scrollArea_ = area; }
            Changed();
            return;
        }
        case MemoryAccess: Set(madctl_, p[0]); Set(bgr_, (madctl_ & 0x08) != 0); return;
        case ScrollStart: scrollStart_ = word(0); Changed(); return;
        case PixelFormatSet: colmod_ = p[0]; return;
        }
    }

    // Whole pixels of 16 or 18 bits straight from the run, once no parameter
    // is pending and no pixel is half read; the rest byte by byte. Each cell
    // is named by the pixel's last byte, as byte by byte.
    void DataRun(std::span<const std::uint8_t> bytes, std::uint64_t offset) override {
        std::size_t i = 0;
        const int mode = colmod_ & 7;
        while (i < bytes.size()) {
            if (ParameterPending() || !WritesOpen() || have_ != 0 || mode == 3) {
                Data(bytes[i], offset + i);
                ++i;
                continue;
            }
            const std::size_t need = mode == 5 ? 2 : 3;
            for (; i + need <= bytes.size(); i += need) {
                const std::uint8_t* p = bytes.data() + i;
                NoteByte(p[need - 1], offset + i + need - 1);
                Put(need == 2 ? Cell{std::uint32_t(p[0]) << 8 | p[1], PixelFormat::Rgb565}
                              : Cell{std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2], PixelFormat::Rgb666});
            }
            for (; i < bytes.size(); ++i) Data(bytes[i], offset + i);
        }
    }

    void Pixel(std::uint8_t byte) override {
        if (!WritesOpen()) return;  // data after a command that takes no more
        pixel_[have_++] = byte;
        const int need = BytesPerPixel();
        if (have_ < need) return;
        have_ = 0;
        if ((colmod_ & 7) == 5) {
            Put(Cell{std::uint32_t(pixel_[0]) << 8 | pixel_[1], PixelFormat::Rgb565});
        } else if ((colmod_ & 7) == 3) {
            // R1G1 B1R2 G2B2: four bits a channel, widened by repeating them.
            const int r1 = pixel_[0] >> 4, g1 = pixel_[0] & 15, b1 = pixel_[1] >> 4;
            const int r2 = pixel_[1] & 15, g2 = pixel_[2] >> 4, b2 = pixel_[2] & 15;
            Put(Cell{std::uint32_t(r1 * 17) << 16 | std::uint32_t(g1 * 17) << 8 | std::uint32_t(b1 * 17),
                     PixelFormat::Rgb888});
            Put(Cell{std::uint32_t(r2 * 17) << 16 | std::uint32_t(g2 * 17) << 8 | std::uint32_t(b2 * 17),
                     PixelFormat::Rgb888});
        } else {
            Put(Cell{std::uint32_t(pixel_[0]) << 16 | std::uint32_t(pixel_[1]) << 8 | pixel_[2], PixelFormat::Rgb666});
        }
    }

    // One pixel at the window's address, then the address steps on: along
    // the window's columns, then its rows, back to its start at its end.
    void Put(Cell cell) {
        Write(CellOfAddress(column_, row_), cell);
        if (column_ >= columnEnd_) {
            column_ = columnStart_;
            if (row_ >= rowEnd_) {
                row_ = rowStart_;
                filled_ = true;
            } else {
                ++row_;
            }
        } else {
            ++column_;
        }
    }
};

}  // namespace

std::unique_ptr<Controller> MakeDcsController(const PanelKind& kind) {
    return std::make_unique<DcsController>(kind, ModelOf(kind.variant));
}

}  // namespace panel
