// The PCD8544 (84 x 48 LCD): a function-set byte chooses the basic or the
// extended instruction set; one byte of RAM is 8 dots of a column, LSB on
// top; horizontal or vertical addressing.
#include <algorithm>

#include "panel/controller.h"

namespace panel {
namespace {

enum Op : std::uint8_t { Skip, FunctionSet, DisplayControl, SetY, SetX };

// The table is looked up in the set the last function set chose; the
// function set itself (0x20-0x27) is in both.
constexpr CommandRow BasicCommands[] = {
    {0x00, 0x00, 0, "NOP", Skip},
    {0x08, 0x0F, 0, "DISPLAYCONTROL", DisplayControl},
    {0x20, 0x27, 0, "FUNCTIONSET", FunctionSet},
    {0x40, 0x45, 0, "SETY", SetY},
    {0x80, 0xD3, 0, "SETX", SetX},
};
constexpr CommandRow ExtendedCommands[] = {
    {0x00, 0x00, 0, "NOP", Skip},
    {0x04, 0x07, 0, "TEMPERATURE", Skip},
    {0x10, 0x17, 0, "BIAS", Skip},
    {0x20, 0x27, 0, "FUNCTIONSET", FunctionSet},
    {0x80, 0xFF, 0, "SETVOP", Skip},
};

constexpr int Columns = 84, Banks = 6;

class Pcd8544 final : public Controller {
public:
    explicit Pcd8544(const PanelKind& kind) : Controller(kind, BasicCommands, false), extended_(kind, *this) {
        Resize(Columns, Banks * 8, Columns, Banks * 8);
        asleep_ = true;  // powered down until a function set clears PD
        on_ = false;     // display blank
    }

    std::int64_t CellShownAt(int x, int y) const override { return CellOfAddress(x, y); }
    std::int64_t CellOfAddress(int x, int y) const override {
        if (x < 0 || x >= Columns || y < 0 || y >= Banks * 8) return -1;
        return std::int64_t(y) * Columns + x;
    }

    std::map<std::uint8_t, std::uint64_t> Unknown() const override {
        auto all = Controller::Unknown();
        for (const auto& [op, n] : extended_.Unknown()) all[op] += n;
        return all;
    }
    NewestUnknown Newest() const override {
        const NewestUnknown basic = Controller::Newest(), extended = extended_.Newest();
        NewestUnknown newest = extended.count && (!basic.count || extended.offset > basic.offset) ? extended : basic;
        newest.count = basic.count + extended.count;
        return newest;
    }

    void Command(std::uint8_t byte, std::uint64_t offset) override {
        if (h_) extended_.Command(byte, offset);
        else Controller::Command(byte, offset);
    }

private:
    // The extended set as a controller of its own that hands its actions back.
    class Extended final : public Controller {
    public:
        Extended(const PanelKind& kind, Pcd8544& owner) : Controller(kind, ExtendedCommands, false), owner_(owner) {}
        std::int64_t CellShownAt(int, int) const override { return -1; }
        std::int64_t CellOfAddress(int, int) const override { return -1; }
    private:
        Pcd8544& owner_;
        void Execute(const CommandRow& row, std::uint8_t op, std::span<const std::uint8_t> p) override {
            owner_.Execute(row, op, p);
        }
        void Pixel(std::uint8_t) override {}
    };
    friend class Extended;

    Extended extended_;
    bool h_ = false, vertical_ = false;
    int x_ = 0, bank_ = 0;

    void Execute(const CommandRow& row, std::uint8_t op, std::span<const std::uint8_t>) override {
        switch (Op(row.op)) {
        case Skip: return;
        case FunctionSet:
            asleep_ = op & 0x04;
            vertical_ = op & 0x02;
            h_ = op & 0x01;
            Changed();
            return;
        case DisplayControl: {
            // D, E: blank (0 0), normal (1 0), all on (0 1), inverse (1 1).
            const bool d = op & 0x04, e = op & 0x01;
            on_ = d || e;
            allOn_ = !d && e;
            inverted_ = d && e;
            Changed();
            return;
        }
        case SetY: bank_ = op & 0x07; break;
        case SetX: x_ = op & 0x7F; break;
        }
        WritesBelongToThis();
    }

    void Pixel(std::uint8_t byte) override {
        if (x_ < Columns && bank_ < Banks) WritePageByte(x_, bank_, byte);
        if (vertical_) {
            if (++bank_ >= Banks) { bank_ = 0; x_ = x_ + 1 >= Columns ? 0 : x_ + 1; }
        } else {
            if (++x_ >= Columns) { x_ = 0; bank_ = bank_ + 1 >= Banks ? 0 : bank_ + 1; }
        }
    }
};

}  // namespace

std::unique_ptr<Controller> MakePcd8544(const PanelKind& kind) { return std::make_unique<Pcd8544>(kind); }

}  // namespace panel
