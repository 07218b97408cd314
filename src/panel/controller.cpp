#include "panel/controller.h"

#include <algorithm>
#include <cstdint>

namespace panel {

Controller::Controller(const PanelKind& kind, std::span<const CommandRow> table, bool paramsAsData, int paramBytes)
    : kind_(kind), table_(table), paramsAsData_(paramsAsData), paramBytes_(paramBytes) {}

void Controller::Resize(int ramWidth, int ramHeight, int displayWidth, int displayHeight) {
    ramWidth_ = ramWidth;
    ramHeight_ = ramHeight;
    displayWidth_ = displayWidth;
    displayHeight_ = displayHeight;
    ram_.clear();
    writers_.clear();
}

void Controller::Command(std::uint8_t byte, std::uint64_t offset) {
    if (!paramsAsData_ && pending_) {
        Param(byte);
        return;
    }
    commandOffset_ = offset;
    Begin(byte);
}

void Controller::Data(std::uint8_t byte, std::uint64_t offset) {
    if (paramsAsData_ && pending_) {
        Param(byte);
        return;
    }
    dataOffset_ = offset;
    dataByte_ = byte;
    Pixel(byte);
}

void Controller::Begin(std::uint8_t opcode) {
    // A new command ends whatever the last one left open: a data-parameter
    // command cut short is dropped, as the controller drops it.
    pending_ = nullptr;
    currentOpcode_ = opcode;
    if (paramsAsData_) CloseWrites();
    for (const CommandRow& row : table_) {
        if (opcode < row.first || opcode > row.last) continue;
        currentName_ = row.name;
        if (row.params == 0) {
            Execute(row, opcode, {});
            return;
        }
        pending_ = &row;
        pendingOpcode_ = opcode;
        params_.clear();
        needBytes_ = row.params * paramBytes_;
        return;
    }
    currentName_ = {};
    ++unknown_[opcode];
    newest_ = NewestUnknown{newest_.count + 1, opcode, commandOffset_};
}

void Controller::Param(std::uint8_t byte) {
    // Words of more than one byte (a 16-bit register bus) carry their value
    // in the last byte.
    --needBytes_;
    if (needBytes_ % paramBytes_ == 0) params_.push_back(byte);
    if (needBytes_ > 0) return;
    const CommandRow& row = *pending_;
    pending_ = nullptr;
    Execute(row, pendingOpcode_, params_);
}

void Controller::Write(std::int64_t index, Cell cell) {
    if (index < 0 || index >= Cells()) return;
    if (ram_.empty()) {
        ram_.assign(std::size_t(Cells()), Cell{});
        writers_.assign(ram_.size(), Writer{});
    }
    ram_[std::size_t(index)] = cell;
    writers_[std::size_t(index)] = Writer{dataOffset_, writeCommand_, dataByte_, writeOpcode_, true, !writeName_.empty()};
    changed_ = true;
}

void Controller::CopyWrite(std::int64_t from, std::int64_t to, Cell cell) {
    if (to < 0 || to >= Cells()) return;
    if (ram_.empty()) {
        ram_.assign(std::size_t(Cells()), Cell{});
        writers_.assign(ram_.size(), Writer{});
    }
    ram_[std::size_t(to)] = cell;
    writers_[std::size_t(to)] = from >= 0 && from < Cells() ? writers_[std::size_t(from)] : Writer{};
    changed_ = true;
}

std::string_view Controller::NameOf(std::uint8_t opcode) const {
    if (!namedWrites_.empty()) return namedWrites_;
    for (const CommandRow& row : table_)
        if (opcode >= row.first && opcode <= row.last) return row.name;
    return {};
}

PanelWriter Controller::WriterOf(std::int64_t index) const {
    if (writers_.empty() || index < 0 || index >= Cells()) return {};
    const Writer& w = writers_[std::size_t(index)];
    if (!w.written) return {};
    if (!w.named) return PanelWriter{true, w.byte, w.value, 0, "data before any address command"};
    return PanelWriter{true, w.byte, w.value, w.command, NameOf(w.opcode)};
}

int RowOfCom(int pin, int rows, int offset, int mux, bool reverse, int startLine) {
    if (rows <= 0) return -1;
    const int line = (pin + offset) % rows;
    if (line >= mux) return -1;
    const int scanned = reverse ? mux - 1 - line : line;
    return (scanned + startLine) % rows;
}

std::unique_ptr<Controller> MakeController(const PanelKind& kind, int glassWidth) {
    switch (kind.family) {
    case PanelFamily::Page: return MakePageController(kind);
    case PanelFamily::Pcd8544: return MakePcd8544(kind);
    case PanelFamily::Dcs: return MakeDcsController(kind);
    case PanelFamily::Grey: return MakeGreyController(kind);
    case PanelFamily::Colour: return MakeColourController(kind);
    case PanelFamily::Epaper: return MakeEpaper(kind);
    case PanelFamily::MemoryLcd: return MakeMemoryLcd(kind, glassWidth);
    }
    return nullptr;
}

}  // namespace panel
