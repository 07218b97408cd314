// The 4-bit grey OLED controllers: SSD1322 (480 x 128 RAM, four pixels a
// column address, parameters as data, write RAM 0x5C), SSD1325 (128 x 80),
// SSD1327 (128 x 128) and SSD1362 (256 x 64): two pixels a column address,
// parameters as command bytes, data straight to RAM. Remap (0xA0) chooses
// the address increment, column and nibble remap and COM scan direction.
#include <algorithm>

#include "panel/controller.h"

namespace panel {
namespace {

enum Op : std::uint8_t {
    Skip, ColumnRange, RowRange, WriteRam, Remap, StartLine, Offset, ModeNormal, ModeAllOn, ModeAllOff, ModeInverse,
    Multiplex, DisplayOff, DisplayOn, PartialOn, PartialOff,
};

constexpr CommandRow Ssd1322Commands[] = {
    {0x15, 0x15, 2, "SETCOLUMN", ColumnRange}, {0x5C, 0x5C, 0, "WRITERAM", WriteRam},
    {0x75, 0x75, 2, "SETROW", RowRange}, {0xA0, 0xA0, 2, "SETREMAP", Remap}, {0xA1, 0xA1, 1, "STARTLINE", StartLine},
    {0xA2, 0xA2, 1, "DISPLAYOFFSET", Offset}, {0xA4, 0xA4, 0, "ALLOFF", ModeAllOff}, {0xA5, 0xA5, 0, "ALLON", ModeAllOn},
    {0xA6, 0xA6, 0, "NORMALDISPLAY", ModeNormal}, {0xA7, 0xA7, 0, "INVERSEDISPLAY", ModeInverse},
    {0xA8, 0xA8, 2, "PARTIALON", PartialOn}, {0xA9, 0xA9, 0, "PARTIALOFF", PartialOff},
    {0xAB, 0xAB, 1, "FUNCTIONSELECT", Skip}, {0xAE, 0xAE, 0, "DISPLAYOFF", DisplayOff},
    {0xAF, 0xAF, 0, "DISPLAYON", DisplayOn}, {0xB1, 0xB1, 1, "PHASELENGTH", Skip}, {0xB3, 0xB3, 1, "CLOCKDIV", Skip},
    {0xB4, 0xB4, 2, "ENHANCEMENTA", Skip}, {0xB5, 0xB5, 1, "GPIO", Skip}, {0xB6, 0xB6, 1, "PRECHARGE2", Skip},
    {0xB8, 0xB8, 15, "GREYTABLE", Skip}, {0xB9, 0xB9, 0, "DEFAULTGREYTABLE", Skip}, {0xBB, 0xBB, 1, "PRECHARGEV", Skip},
    {0xBE, 0xBE, 1, "VCOMH", Skip}, {0xC1, 0xC1, 1, "CONTRAST", Skip}, {0xC7, 0xC7, 1, "MASTERCONTRAST", Skip},
    {0xCA, 0xCA, 1, "MUXRATIO", Multiplex}, {0xD1, 0xD1, 2, "ENHANCEMENTB", Skip}, {0xFD, 0xFD, 1, "LOCK", Skip},
};

// SSD1325, SSD1327 and SSD1362 share their command bytes; where their
// datasheets differ, in the counts below, the larger count is the SSD1325's
// greyscale table (8 bytes) against the SSD1327's and SSD1362's (15).
#define GREY_COMMON                                                                                         \
    {0x15, 0x15, 2, "SETCOLUMN", ColumnRange}, {0x75, 0x75, 2, "SETROW", RowRange},                         \
    {0x81, 0x81, 1, "CONTRAST", Skip}, {0xA0, 0xA0, 1, "SETREMAP", Remap},                                  \
    {0xA1, 0xA1, 1, "STARTLINE", StartLine}, {0xA2, 0xA2, 1, "DISPLAYOFFSET", Offset},                      \
    {0xA4, 0xA4, 0, "NORMALDISPLAY", ModeNormal}, {0xA5, 0xA5, 0, "ALLON", ModeAllOn},                      \
    {0xA6, 0xA6, 0, "ALLOFF", ModeAllOff}, {0xA7, 0xA7, 0, "INVERSEDISPLAY", ModeInverse},                  \
    {0xA8, 0xA8, 1, "MUXRATIO", Multiplex}, {0xAB, 0xAB, 1, "FUNCTIONSELECT", Skip},                        \
    {0xAD, 0xAD, 1, "MASTERCONFIG", Skip}, {0xAE, 0xAE, 0, "DISPLAYOFF", DisplayOff},                       \
    {0xAF, 0xAF, 0, "DISPLAYON", DisplayOn}, {0xB1, 0xB1, 1, "PHASELENGTH", Skip},                          \
    {0xB3, 0xB3, 1, "CLOCKDIV", Skip}, {0xB9, 0xB9, 0, "DEFAULTGREYTABLE", Skip},                           \
    {0xBC, 0xBC, 1, "PRECHARGEV", Skip}, {0xBE, 0xBE, 1, "VCOMH", Skip}, {0xE3, 0xE3, 0, "NOP", Skip}

constexpr CommandRow Ssd1325Commands[] = {
    GREY_COMMON,
    {0x84, 0x86, 0, "CURRENTRANGE", Skip}, {0xB0, 0xB0, 1, "PRECHARGECOMPENABLE", Skip},
    {0xB2, 0xB2, 1, "ROWPERIOD", Skip}, {0xB4, 0xB4, 1, "PRECHARGECOMP", Skip}, {0xB8, 0xB8, 8, "GREYTABLE", Skip},
    {0xBF, 0xBF, 1, "VSL", Skip},
};
constexpr CommandRow Ssd1327Commands[] = {
    GREY_COMMON,
    {0xB6, 0xB6, 1, "PRECHARGE2", Skip}, {0xB8, 0xB8, 15, "GREYTABLE", Skip}, {0xD5, 0xD5, 1, "FUNCTIONB", Skip},
    {0xFD, 0xFD, 1, "LOCK", Skip},
};
constexpr CommandRow Ssd1362Commands[] = {
    GREY_COMMON,
    {0xB6, 0xB6, 1, "PRECHARGE2", Skip}, {0xB8, 0xB8, 15, "GREYTABLE", Skip}, {0xFD, 0xFD, 1, "LOCK", Skip},
};

struct GreyModel {
    std::span<const CommandRow> table;
    int width, height, pixelsPerColumn;
    bool paramsAsData;
};

GreyModel ModelOf(int variant) {
    switch (variant) {
    case 0: return {Ssd1322Commands, 480, 128, 4, true};
    case 1: return {Ssd1325Commands, 128, 80, 2, false};
    case 2: return {Ssd1327Commands, 128, 128, 2, false};
    default: return {Ssd1362Commands, 256, 64, 2, false};
    }
}

class GreyController final : public Controller {
public:
    GreyController(const PanelKind& kind, const GreyModel& model)
        : Controller(kind, model.table, model.paramsAsData), model_(model),
          addresses_(model.width / model.pixelsPerColumn) {
        Resize(model.width, model.height, model.width, model.height);
        columnEnd_ = addresses_ - 1;
        rowEnd_ = model.height - 1;
        mux_ = model.height;
        asleep_ = false;
    }

    // Within a column address the SSD1322 numbers its nibbles from the last
    // one sent (its two bytes are one 16-bit word), the others from the
    // first; nibble remap turns them round, column remap the addresses, COM
    // remap the rows.
    std::int64_t CellShownAt(int x, int y) const override {
        if (x < 0 || x >= model_.width || y < 0 || y >= model_.height) return -1;
        if (partial_ && (y < partialStart_ || y > partialEnd_)) return -1;
        const int n = model_.pixelsPerColumn;
        const int group = x / n, within = x % n;
        const int address = columnRemap_ ? addresses_ - 1 - group : group;
        const int nibble = nibbleRemap_ ? n - 1 - within : within;
        const int row = RowOfCom(y, model_.height, offset_, mux_, comRemap_, startLine_);
        if (row < 0) return -1;
        return std::int64_t(row) * model_.width + address * n + (n == 4 ? n - 1 - nibble : nibble);
    }
    // Address x counts pixels in the order they are sent.
    std::int64_t CellOfAddress(int x, int y) const override {
        if (x < 0 || x >= model_.width || y < 0 || y >= model_.height) return -1;
        return std::int64_t(y) * model_.width + x;
    }

private:
    GreyModel model_;
    int addresses_;
    int columnStart_ = 0, columnEnd_ = 0, rowStart_ = 0, rowEnd_ = 0, column_ = 0, row_ = 0, sub_ = 0;
    int startLine_ = 0, offset_ = 0, mux_ = 0;
    bool vertical_ = false, columnRemap_ = false, nibbleRemap_ = false, comRemap_ = false;
    bool partial_ = false;
    int partialStart_ = 0, partialEnd_ = 0;

    void Execute(const CommandRow& row, std::uint8_t, std::span<const std::uint8_t> p) override {
        switch (Op(row.op)) {
        case Skip: return;
        case ColumnRange:
            columnStart_ = std::min<int>(p[0] & 0x7F, addresses_ - 1);
            columnEnd_ = std::min<int>(p[1] & 0x7F, addresses_ - 1);
            column_ = columnStart_;
            sub_ = 0;
            break;
        case RowRange:
            rowStart_ = std::min<int>(p[0] & 0x7F, model_.height - 1);
            rowEnd_ = std::min<int>(p[1] & 0x7F, model_.height - 1);
            row_ = rowStart_;
            break;
        case WriteRam: column_ = columnStart_; row_ = rowStart_; sub_ = 0; break;
        case Remap:
            SetRemap(p);
            Changed();
            return;
        case StartLine: startLine_ = p[0] % model_.height; Changed(); return;
        case Offset: offset_ = p[0] % model_.height; Changed(); return;
        case ModeNormal: allOn_ = allOff_ = inverted_ = false; Changed(); return;
        case ModeAllOn: allOn_ = true; allOff_ = inverted_ = false; Changed(); return;
        case ModeAllOff: allOff_ = true; allOn_ = inverted_ = false; Changed(); return;
        case ModeInverse: inverted_ = true; allOn_ = allOff_ = false; Changed(); return;
        case Multiplex:
            // The SSD1322's 0xA8 is partial display; its multiplex ratio is 0xCA.
            mux_ = std::clamp((p[0] & 0x7F) + 1, 16, model_.height);
            Changed();
            return;
        case PartialOn:
            partial_ = true;
            partialStart_ = p[0] & 0x7F;
            partialEnd_ = p[1] & 0x7F;
            Changed();
            return;
        case PartialOff: partial_ = false; Changed(); return;
        case DisplayOff: on_ = false; Changed(); return;
        case DisplayOn: on_ = true; Changed(); return;
        }
        // Data goes to RAM after any command on the controllers that take
        // their parameters as commands; on the SSD1322 only after write RAM.
        if (!model_.paramsAsData || row.op == WriteRam) WritesBelongToThis();
    }

    void SetRemap(std::span<const std::uint8_t> p) {
        const std::uint8_t a = p[0];
        if (model_.pixelsPerColumn == 4) {
            // SSD1322: A[0] vertical increment, A[1] column, A[2] nibble, A[4] COM remap.
            vertical_ = a & 0x01;
            columnRemap_ = a & 0x02;
            nibbleRemap_ = a & 0x04;
            comRemap_ = a & 0x10;
        } else {
            // SSD1325/1327/1362: A[0] column, A[1] nibble, A[2] vertical increment, A[4] COM remap.
            columnRemap_ = a & 0x01;
            nibbleRemap_ = a & 0x02;
            vertical_ = a & 0x04;
            comRemap_ = a & 0x10;
        }
    }

    void Pixel(std::uint8_t byte) override {
        if (model_.paramsAsData && !WritesOpen()) return;
        // Two pixels a byte, the first sent in the high nibble on the SSD1322
        // and in the low nibble on the others.
        const int n = model_.pixelsPerColumn;
        const std::uint32_t first = n == 4 ? byte >> 4 : byte & 15, second = n == 4 ? byte & 15 : byte >> 4;
        Write(CellOfAddress(column_ * n + sub_, row_), Cell{first, PixelFormat::Gray4});
        Write(CellOfAddress(column_ * n + sub_ + 1, row_), Cell{second, PixelFormat::Gray4});
        sub_ += 2;
        if (sub_ < n) return;
        sub_ = 0;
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

std::unique_ptr<Controller> MakeGreyController(const PanelKind& kind) {
    return std::make_unique<GreyController>(kind, ModelOf(kind.variant));
}

}  // namespace panel
