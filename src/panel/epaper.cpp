// The SSD1680 e-paper controller (black/white and red, 176 x 296 RAM),
// from its datasheet: parameters as data; 0x24 writes the black/white RAM,
// 0x26 the red RAM, eight pixels a byte, the first in the MSB, through the
// window of 0x44/0x45 from the counters of 0x4E/0x4F in the direction of
// the data entry mode (0x11). The panel shows nothing new until the master
// activation (0x20), as the real one: then it shows both RAMs as they are.
#include <algorithm>

#include "panel/controller.h"

namespace panel {
namespace {

enum Op : std::uint8_t {
    Skip, DeepSleep, EntryMode, Reset, Activate, UpdateControl1, WriteBw, WriteRed, XWindow, YWindow, XCounter, YCounter,
};

constexpr CommandRow Ssd1680Commands[] = {
    {0x01, 0x01, 3, "DRIVEROUTPUT", Skip}, {0x03, 0x03, 1, "GATEVOLTAGE", Skip}, {0x04, 0x04, 3, "SOURCEVOLTAGE", Skip},
    {0x0C, 0x0C, 4, "BOOSTER", Skip}, {0x10, 0x10, 1, "DEEPSLEEP", DeepSleep}, {0x11, 0x11, 1, "DATAENTRYMODE", EntryMode},
    {0x12, 0x12, 0, "SWRESET", Reset}, {0x14, 0x14, 1, "HVREADY", Skip}, {0x15, 0x15, 1, "VCIDETECT", Skip},
    {0x18, 0x18, 1, "TEMPSENSOR", Skip}, {0x1A, 0x1A, 2, "TEMPWRITE", Skip}, {0x20, 0x20, 0, "MASTERACTIVATION", Activate},
    {0x21, 0x21, 2, "UPDATECONTROL1", UpdateControl1}, {0x22, 0x22, 1, "UPDATECONTROL2", Skip},
    {0x24, 0x24, 0, "WRITERAMBW", WriteBw}, {0x26, 0x26, 0, "WRITERAMRED", WriteRed}, {0x2C, 0x2C, 1, "VCOM", Skip},
    {0x32, 0x32, 153, "LUT", Skip}, {0x3C, 0x3C, 1, "BORDER", Skip}, {0x3F, 0x3F, 1, "ENDOPTION", Skip},
    {0x44, 0x44, 2, "RAMXWINDOW", XWindow}, {0x45, 0x45, 4, "RAMYWINDOW", YWindow}, {0x4E, 0x4E, 1, "RAMXCOUNTER", XCounter},
    {0x4F, 0x4F, 2, "RAMYCOUNTER", YCounter}, {0x7F, 0x7F, 0, "NOP", Skip},
};

constexpr int Width = 176, Height = 296;

// The RAM holds three planes of Width x Height cells: the black/white RAM
// (a cell 1: white), the red RAM (1: red), and what the panel shows, made
// of both at the last activation.
enum Plane { Bw = 0, Red = 1, Shown = 2 };

class Ssd1680 final : public Controller {
public:
    explicit Ssd1680(const PanelKind& kind) : Controller(kind, Ssd1680Commands, true) {
        Resize(Width, Height * 3, Width, Height);
        ResetState();
    }

    std::int64_t CellShownAt(int x, int y) const override {
        if (x < 0 || x >= Width || y < 0 || y >= Height) return -1;
        return Index(Shown, x, y);
    }
    // An address is shown through the picture made at the activation.
    std::int64_t CellOfAddress(int x, int y) const override {
        if (x < 0 || x >= Width || y < 0 || y >= Height) return -1;
        return Index(Shown, x, y);
    }

private:
    int entry_ = 3;  // X then Y, both counting up
    int xStart_ = 0, xEnd_ = Width / 8 - 1, yStart_ = 0, yEnd_ = Height - 1, x_ = 0, y_ = 0;
    Plane plane_ = Bw;
    int bwOption_ = 0, redOption_ = 0;  // 0x21: 0 normal, 4 as 0, 8 inverse

    static std::int64_t Index(Plane p, int x, int y) { return (std::int64_t(p) * Height + y) * Width + x; }

    void ResetState() {
        entry_ = 3;
        xStart_ = 0, xEnd_ = Width / 8 - 1, yStart_ = 0, yEnd_ = Height - 1, x_ = 0, y_ = 0;
        bwOption_ = redOption_ = 0;
        // An e-paper keeps what it showed without power: lit, white, until activated.
        on_ = true;
        asleep_ = false;
    }

    void Execute(const CommandRow& row, std::uint8_t, std::span<const std::uint8_t> p) override {
        switch (Op(row.op)) {
        case Skip: case DeepSleep: return;  // asleep, the panel still shows its picture
        case EntryMode: entry_ = p[0] & 7; return;
        case Reset: ResetState(); return;
        case Activate: ShowRam(); return;
        case UpdateControl1: redOption_ = p[0] >> 4; bwOption_ = p[0] & 15; return;
        case WriteBw: plane_ = Bw; WritesBelongToThis(); return;
        case WriteRed: plane_ = Red; WritesBelongToThis(); return;
        case XWindow:
            xStart_ = std::min(p[0] & 0x3F, Width / 8 - 1);
            xEnd_ = std::min(p[1] & 0x3F, Width / 8 - 1);
            return;
        case YWindow:
            yStart_ = std::min((p[0] | p[1] << 8) & 0x1FF, Height - 1);
            yEnd_ = std::min((p[2] | p[3] << 8) & 0x1FF, Height - 1);
            return;
        case XCounter: x_ = std::min(p[0] & 0x3F, Width / 8 - 1); return;
        case YCounter: y_ = std::min((p[0] | p[1] << 8) & 0x1FF, Height - 1); return;
        }
    }

    void Pixel(std::uint8_t byte) override {
        if (!WritesOpen()) return;
        for (int bit = 0; bit < 8; ++bit)
            Write(Index(plane_, x_ * 8 + bit, y_), Cell{std::uint32_t(byte >> (7 - bit) & 1), PixelFormat::Mono});
        Step();
    }

    // The counters step by the data entry mode: AM (bit 2) the Y direction
    // first, ID bit 0 X counting up, ID bit 1 Y counting up; each wraps
    // within the window.
    void Step() {
        const bool yFirst = entry_ & 4, xUp = entry_ & 1, yUp = entry_ & 2;
        auto stepX = [&] {
            const bool end = xUp ? x_ >= xEnd_ : x_ <= xStart_;
            x_ = end ? (xUp ? xStart_ : xEnd_) : x_ + (xUp ? 1 : -1);
            return end;
        };
        auto stepY = [&] {
            const bool end = yUp ? y_ >= yEnd_ : y_ <= yStart_;
            y_ = end ? (yUp ? yStart_ : yEnd_) : y_ + (yUp ? 1 : -1);
            return end;
        };
        if (yFirst) {
            if (stepY()) stepX();
        } else {
            if (stepX()) stepY();
        }
    }

    static bool Apply(int option, bool bit) { return option == 4 ? false : option == 8 ? !bit : bit; }

    // Red over black and white: red where the red RAM says so, else black
    // (a dot) where the black/white RAM's bit is clear, else the paper.
    void ShowRam() {
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const std::int64_t bw = Index(Bw, x, y), red = Index(Red, x, y);
                const bool isRed = Apply(redOption_, CellAt(red).value != 0);
                // A cell never written is the paper, as a panel cleared.
                const bool white = Apply(bwOption_, !WriterOf(bw).written || CellAt(bw).value != 0);
                const Cell shown = isRed ? Cell{0xFF0000, PixelFormat::Rgb888} : Cell{white ? 0u : 1u, PixelFormat::Mono};
                CopyWrite(isRed ? red : bw, Index(Shown, x, y), shown);
            }
        Changed();
    }
};

}  // namespace

std::unique_ptr<Controller> MakeEpaper(const PanelKind& kind) { return std::make_unique<Ssd1680>(kind); }

}  // namespace panel
