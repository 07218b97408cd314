// The controller model every family builds on (private to the panel room).
//
//   CommandRow      one row of a family's command table: opcodes, parameters
//   Controller      the RAM, the display state, the command engine
//     Command/Data    one byte of each kind, with its stream offset
//     CellShownAt     which RAM cell a display position shows (the readout)
//     CellOfAddress   which RAM cell a write address lands on (the writes)
//   MakeController  a family's model for a panel
//
// Parameters arrive as each controller takes them: as command bytes after
// the opcode (SSD1306 family, SSD1325/1327/1331/1362, PCD8544) or as data
// bytes after it (DCS TFTs, SSD1322, SSD1351). A family's table gives every
// command it knows with its documented parameter count, so that the ones
// that do not change the picture are skipped whole; a byte that starts no
// known command is counted and named, never drawn.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "display/pixel_format.h"
#include "panel/panel_kinds.h"

namespace panel {

struct CommandRow {
    std::uint8_t first, last;  // the opcodes the row covers
    std::uint8_t params;       // parameters it takes (words of paramBytes each)
    std::string_view name;
    std::uint8_t op;           // the family's action; 0 = skipped
};

// One cell of RAM: its value in the format it was written in.
struct Cell {
    std::uint32_t value = 0;
    PixelFormat format = PixelFormat::Mono;
};

class Controller {
public:
    Controller(const PanelKind& kind, std::span<const CommandRow> table, bool paramsAsData, int paramBytes = 1);
    virtual ~Controller() = default;

    virtual void Command(std::uint8_t byte, std::uint64_t offset);
    virtual void Data(std::uint8_t byte, std::uint64_t offset);
    // A run of data bytes, the first at `offset`: byte by byte unless a
    // family knows a faster way for the same result.
    virtual void DataRun(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
        for (std::size_t i = 0; i < bytes.size(); ++i) Data(bytes[i], offset + i);
    }
    // A packet ended: where a controller without a command line ends a transfer.
    virtual void PacketEnded() {}

    // The display positions the controller drives (segments x commons, or
    // the frame memory's columns x rows for a TFT).
    int DisplayWidth() const { return displayWidth_; }
    int DisplayHeight() const { return displayHeight_; }
    // The RAM cell shown at a display position, or -1 where it is dark.
    virtual std::int64_t CellShownAt(int x, int y) const = 0;
    // The RAM cell a write at address (x, y) lands on now, or -1 outside.
    virtual std::int64_t CellOfAddress(int x, int y) const = 0;

    // What the whole display shows besides its RAM.
    bool Lit() const { return on_ && !asleep_; }
    bool Inverted() const { return inverted_; }
    bool AllOn() const { return allOn_; }
    bool AllOff() const { return allOff_; }
    bool Bgr() const { return bgr_; }

    // RAM is made on the first write: a controller that only answers where
    // cells are shown (the glass's wiring) never holds one.
    const Cell& CellAt(std::int64_t index) const {
        static const Cell blank;
        return ram_.empty() ? blank : ram_[std::size_t(index)];
    }
    PanelWriter WriterOf(std::int64_t index) const;
    std::int64_t Cells() const { return std::int64_t(ramWidth_) * ramHeight_; }
    int RamWidth() const { return ramWidth_; }
    int RamHeight() const { return ramHeight_; }

    // The opcodes that started no known command, each with its count.
    virtual std::map<std::uint8_t, std::uint64_t> Unknown() const { return unknown_; }
    // The newest of them and where it stood in the stream (`count` 0: none).
    struct NewestUnknown {
        std::uint64_t count = 0;
        std::uint8_t opcode = 0;
        std::uint64_t offset = 0;
    };
    virtual NewestUnknown Newest() const { return newest_; }
    // Whether anything the display shows changed since the last call.
    bool TakeChanged() { const bool c = changed_; changed_ = false; return c; }
    // Whether a memory write is open with its window not yet filled (a
    // frame's data still coming in further packets): a family that knows
    // its window says so, so that an update is shown once its write is
    // complete rather than once per packet.
    virtual bool MidWrite() const { return false; }
    // Counts the changes of state other than RAM (remaps, offsets, modes):
    // what CellShownAt answers may differ once it has moved.
    std::uint64_t StateVersion() const { return stateVersion_; }

protected:
    // A command with all its parameters (values, one a word).
    virtual void Execute(const CommandRow& row, std::uint8_t opcode, std::span<const std::uint8_t> params) = 0;
    // A data byte that is not a parameter: pixel data, when RAM is open.
    virtual void Pixel(std::uint8_t byte) = 0;

    // Stores one cell, naming the byte and the command that wrote it.
    void Write(std::int64_t index, Cell cell);
    // A monochrome page byte: 8 dots of column `x` from row `page` * 8
    // down, the LSB on top (the page-addressed controllers and the PCD8544).
    void WritePageByte(int x, int page, std::uint8_t byte) {
        for (int bit = 0; bit < 8; ++bit)
            Write(CellOfAddress(x, page * 8 + bit), Cell{std::uint32_t(byte >> bit & 1), PixelFormat::Mono});
    }
    // Stores a cell made from another, naming the writer of that one (an
    // e-paper's shown picture from its RAM).
    void CopyWrite(std::int64_t from, std::int64_t to, Cell cell);
    void Changed() { changed_ = true; ++stateVersion_; }
    // A setting of the display state set: a change only when it differs (a
    // driver that sends its setup before every frame changes nothing).
    template <class T, class V>
    void Set(T& setting, V value) {
        if (setting == T(value)) return;
        setting = T(value);
        Changed();
    }
    void Resize(int ramWidth, int ramHeight, int displayWidth, int displayHeight);
    // The command data bytes belong to, from now on (for the inspector).
    void WritesBelongToThis() { writeCommand_ = commandOffset_; writeName_ = currentName_; writeOpcode_ = currentOpcode_; }
    void CloseWrites() { writeName_ = {}; }
    // For a controller that reads its bytes itself: the byte now being read,
    // and a write that belongs to the one at `offset` from now on.
    void NoteByte(std::uint8_t byte, std::uint64_t offset) { dataByte_ = byte, dataOffset_ = offset; }
    void OpenWrites(std::uint8_t opcode, std::uint64_t offset, std::string_view name) {
        writeCommand_ = offset, writeOpcode_ = opcode, writeName_ = name;
        namedWrites_ = name;
    }
    bool WritesOpen() const { return !writeName_.empty(); }
    // Whether the next data byte is a parameter.
    bool ParameterPending() const { return paramsAsData_ && pending_; }

    const PanelKind& kind_;
    bool on_ = false, asleep_ = true, inverted_ = false, allOn_ = false, allOff_ = false, bgr_ = false;

private:
    std::span<const CommandRow> table_;
    std::string_view NameOf(std::uint8_t opcode) const;
    bool paramsAsData_;
    int paramBytes_;
    const CommandRow* pending_ = nullptr;
    std::uint8_t pendingOpcode_ = 0;
    std::vector<std::uint8_t> params_;
    int needBytes_ = 0;
    std::uint64_t commandOffset_ = 0, dataOffset_ = 0;
    std::string_view currentName_, writeName_;
    std::string_view namedWrites_;  // a name given by OpenWrites, not in a table
    std::uint64_t writeCommand_ = 0;
    std::uint8_t dataByte_ = 0;
    // Who wrote a cell: the data byte's offset and value, its command's
    // offset and opcode (the name is the table's).
    struct Writer {
        std::uint64_t byte = 0;
        std::uint64_t command = 0;
        std::uint8_t value = 0;
        std::uint8_t opcode = 0;
        bool written = false;
        bool named = false;
    };
    std::vector<Cell> ram_;
    std::vector<Writer> writers_;
    std::uint8_t writeOpcode_ = 0, currentOpcode_ = 0;
    int ramWidth_ = 0, ramHeight_ = 0, displayWidth_ = 0, displayHeight_ = 0;
    std::map<std::uint8_t, std::uint64_t> unknown_;
    NewestUnknown newest_;
    bool changed_ = false;
    std::uint64_t stateVersion_ = 0;

    void Begin(std::uint8_t opcode);
    void Param(std::uint8_t byte);
};

// `glassWidth`: the glass's pixels across, for a controller whose lines are
// as long as its glass (the memory LCDs).
std::unique_ptr<Controller> MakeController(const PanelKind& kind, int glassWidth);

// The families' factories (one file each).
std::unique_ptr<Controller> MakePageController(const PanelKind& kind);    // SSD1306 family
std::unique_ptr<Controller> MakePcd8544(const PanelKind& kind);
std::unique_ptr<Controller> MakeDcsController(const PanelKind& kind);     // MIPI DCS TFTs
std::unique_ptr<Controller> MakeGreyController(const PanelKind& kind);    // SSD1322/1325/1327/1362
std::unique_ptr<Controller> MakeColourController(const PanelKind& kind);  // SSD1331/1351
std::unique_ptr<Controller> MakeEpaper(const PanelKind& kind);            // SSD1680
std::unique_ptr<Controller> MakeMemoryLcd(const PanelKind& kind, int glassWidth);  // SHARPMIP

// The readout every SSD13xx-style family shares: a COM pin to the RAM row it
// shows, through display offset, multiplex ratio, scan direction and start
// line; -1 when the pin is beyond the multiplex ratio.
int RowOfCom(int pin, int rows, int offset, int mux, bool reverse, int startLine);

}  // namespace panel
