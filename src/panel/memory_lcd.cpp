// The Sharp memory LCD line protocol (SHARPMIP: LS013B7DH03, LS027B7DH01 and
// their kin), from the datasheets. There is no command/data line: each
// packet is one transfer with the chip selected, as a driver sends it, its
// bits in the order they go out (most significant first): the mode byte
// (M0 0x80 write lines, M1 0x40 the VCOM level, M2 0x20 clear the memory),
// then for a write, line after line, the line's address (1-based, its bits
// reversed, as the panel takes them least significant first), the line's
// pixels (the glass's width / 8 bytes, the first pixel in the most
// significant bit, 1 white) and a trailer byte; a trailer where an address
// would stand ends the transfer. What is written shows at once: the pixels
// hold it.
#include <algorithm>

#include "panel/controller.h"

namespace panel {
namespace {

constexpr CommandRow NoCommands[] = {{0, 0, 0, "", 0}};

std::uint8_t Reversed(std::uint8_t b) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r |= std::uint8_t(((b >> i) & 1) << (7 - i));
    return r;
}

class MemoryLcd final : public Controller {
public:
    MemoryLcd(const PanelKind& kind, int glassWidth)
        : Controller(kind, std::span(NoCommands).first(0), false), lineBytes_((std::clamp(glassWidth, 1, Width) + 7) / 8) {
        Resize(Width, Height, Width, Height);
        on_ = true;
        asleep_ = false;
    }

    std::int64_t CellShownAt(int x, int y) const override { return CellOfAddress(x, y); }
    std::int64_t CellOfAddress(int x, int y) const override {
        if (x < 0 || x >= Width || y < 0 || y >= Height) return -1;
        return std::int64_t(y) * Width + x;
    }

    void Command(std::uint8_t byte, std::uint64_t offset) override { Byte(byte, offset, true); }
    void Data(std::uint8_t byte, std::uint64_t offset) override { Byte(byte, offset, false); }
    void PacketEnded() override { step_ = Step::Mode; }

    // A cell never written, or cleared, is white: a 0 in the Mono cell.
    static constexpr int Width = 400, Height = 240;

private:
    enum class Step { Mode, Address, Line, Trailer, Done };
    Step step_ = Step::Mode;
    int lineBytes_;
    int row_ = 0, at_ = 0;
    bool vcom_ = false;

    void Byte(std::uint8_t byte, std::uint64_t offset, bool command) {
        NoteByte(byte, offset);
        switch (step_) {
        case Step::Mode:
            vcom_ = byte & 0x40;
            if (byte & 0x20) Clear();
            step_ = byte & 0x80 ? Step::Address : Step::Done;
            if (byte & 0x80) OpenWrites(byte, offset, "WRITELINE");
            return;
        case Step::Address: {
            if (byte == 0) {  // the transfer's last trailer
                step_ = Step::Done;
                return;
            }
            const int line = Reversed(byte);
            row_ = line - 1;
            at_ = 0;
            step_ = Step::Line;
            return;
        }
        case Step::Line:
            if (row_ >= 0 && row_ < Height)
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = at_ * 8 + bit;
                    if (x < Width) Write(CellOfAddress(x, row_), Cell{std::uint32_t(!(byte >> (7 - bit) & 1)), PixelFormat::Mono});
                }
            if (++at_ >= lineBytes_) step_ = Step::Trailer;
            return;
        case Step::Trailer: step_ = Step::Address; return;
        case Step::Done: (void)command; return;
        }
    }

    void Clear() {
        for (std::int64_t i = 0; i < Cells(); ++i)
            if (CellAt(i).value != 0) Write(i, Cell{0, PixelFormat::Mono});
        Changed();
    }

    void Execute(const CommandRow&, std::uint8_t, std::span<const std::uint8_t>) override {}
    void Pixel(std::uint8_t) override {}
};

}  // namespace

std::unique_ptr<Controller> MakeMemoryLcd(const PanelKind& kind, int glassWidth) {
    return std::make_unique<MemoryLcd>(kind, glassWidth);
}

}  // namespace panel
