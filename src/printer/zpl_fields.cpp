// Fields become things drawn when their ^FS comes; the label is painted
// from them when its ^XZ comes, once its size and shifts are known.
#include <algorithm>
#include <optional>

#include "printer/zpl_state.h"

namespace {

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// ^FH: the indicator and two hexadecimal digits are the byte they name.
std::string Unescaped(std::string_view data, char indicator) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == indicator && i + 2 < data.size() + 0 && Hex(data[i + 1]) >= 0 && Hex(data[i + 2]) >= 0) {
            out += char(Hex(data[i + 1]) << 4 | Hex(data[i + 2]));
            i += 2;
            continue;
        }
        out += data[i];
    }
    return out;
}

// Where content point (u, v) of a w x h mask lands once the mask is turned.
void TurnedPoint(char o, std::int64_t w, std::int64_t h, std::int64_t u, std::int64_t v, std::int64_t& x,
                 std::int64_t& y) {
    if (o == 'R') x = h - 1 - v, y = u;
    else if (o == 'I') x = w - 1 - u, y = h - 1 - v;
    else if (o == 'B') x = v, y = w - 1 - u;
    else x = u, y = v;
}

}  // namespace

void ZplState::Add(ZplOp op, const ZplCommand& command) {
    const std::int64_t area = op.kind == ZplOp::Kind::Stamp ? op.mask.Across() * op.mask.Down() : 0;
    if (label.ops.size() >= ZplThingsDrawn || label.dots + area > ZplLabelDots)
        return Skip(command, "the label holds no more things drawn (at most " + std::to_string(ZplThingsDrawn) +
                                 ", " + std::to_string(ZplLabelDots) + " dots of them)");
    label.dots += area;
    op.drawn.command = std::string(1, command.prefix) + (command.name == "FS" ? "FD" : command.name);
    op.drawn.offset = command.offset;
    label.ops.push_back(std::move(op));
}

void ZplState::Shape(ZplOp op, const ZplCommand& command) {
    op.x = field.x;
    op.y = field.y;
    if (field.typeset) op.y -= op.h;  // ^FT: by its bottom
    if (field.reverse || settings.reverseAll) op.ink = zpl::Ink::Reverse;
    op.drawn = {op.x, op.y, op.x + op.w, op.y + op.h, "", 0};
    Add(std::move(op), command);
}

void ZplState::PlaceStamp(DotMask dots, std::int64_t originX, std::int64_t originY, const ZplCommand& command,
                          bool reverse) {
    ZplOp op;
    op.x = originX;
    op.y = field.typeset ? originY - dots.Down() : originY;
    op.ink = reverse || settings.reverseAll ? zpl::Ink::Reverse : zpl::Ink::Black;
    op.drawn = {op.x, op.y, op.x + dots.Across(), op.y + dots.Down(), "", 0};
    op.mask = std::move(dots);
    Add(std::move(op), command);
}

void ZplState::EndField(const ZplCommand& command) {
    ZplField f = std::move(field);
    field = ZplField{};
    if (f.number >= 0 && !label.recall.empty() && !replaying) {
        // The data of a recalled format's ^FN field.
        label.values[f.number] = f.data;
        return;
    }
    if (f.number >= 0 && replaying) {
        const auto value = label.values.find(f.number);
        if (value != label.values.end()) f.data = value->second, f.hasData = true;
    }
    if (!f.hasData) return;
    std::optional<ZplOp> op = FieldOp(f, command);
    if (!op) return;
    const std::size_t before = label.ops.size();
    const ZplCommand at = FieldCommand(f, command);
    Add(std::move(*op), at);
    // ^SN: drawn again, its number advanced, for each copy of ^PQ.
    if (f.serial && label.ops.size() > before) label.serials.push_back({before, std::move(f), command});
}

ZplCommand ZplState::FieldCommand(const ZplField& f, const ZplCommand& command) const {
    ZplCommand at = command;
    at.params.clear();
    at.offset = f.barcode ? f.codeOffset : f.dataOffset;
    if (f.barcode) at.name = f.code.kind;
    else if (f.serial) at.name = "SN";
    return at;
}

std::optional<ZplOp> ZplState::FieldOp(const ZplField& f, const ZplCommand& command) {
    const std::string bytes = f.hex ? Unescaped(f.data, f.hexIndicator) : f.data;
    const ZplCommand at = FieldCommand(f, command);
    DotMask content(0, 0);
    char orientation;
    std::int64_t originU = 0, originV = 0;  // ^FT's point in the unturned content
    if (f.barcode) {
        std::string why;
        auto drawn = zpl::DrawBarcode(f.code, bytes, ZplFieldDots, why);
        if (!drawn) {
            Skip(at, why);
            return std::nullopt;
        }
        content = std::move(drawn->dots);
        orientation = f.code.orientation;
        originV = drawn->barsBottom;
    } else {
        const zpl::Font font = f.hasFont ? f.font : settings.font;
        orientation = f.hasFont ? f.orientation : settings.orientation;
        zpl::Block block = f.block;
        if (block.cut)  // ^TB: as many lines as its height holds (no height: as many as the text needs)
            block.lines = f.textBlockHeight > 0 ? std::max(1, f.textBlockHeight / std::max(1, font.height)) : 9999;
        zpl::Text text = zpl::DrawText(zpl::Characters(bytes, settings.encoding), font, block, ZplFieldDots);
        if (text.dots.Down() == 0) {
            Skip(at, "its text would be larger than a field may be (" + std::to_string(ZplFieldDots) + " dots)");
            return std::nullopt;
        }
        content = std::move(text.dots);
        originV = text.baseline;
    }
    const std::int64_t w = content.Across(), h = content.Down();
    DotMask turned = zpl::Turned(std::move(content), orientation);
    std::int64_t x = f.x, y = f.y;
    if (f.typeset) {
        std::int64_t px, py;
        TurnedPoint(orientation, w, h, originU, std::min(originV, std::max<std::int64_t>(h - 1, 0)), px, py);
        x -= px;
        y -= py;
    } else if (f.justify == 1) {
        x -= turned.Across();
    }
    ZplOp op;
    op.x = x;
    op.y = y;
    op.ink = f.reverse || settings.reverseAll ? zpl::Ink::Reverse : zpl::Ink::Black;
    op.drawn = {x, y, x + turned.Across(), y + turned.Down(), "", 0};
    op.mask = std::move(turned);
    return op;
}

PrintedLabel ZplState::Paint(bool complete, std::uint64_t to) const {
    const std::int64_t width =
        settings.width > 0 ? settings.width : labelWidth > 0 ? labelWidth : std::min(4 * dpi, ZplMaxWidth);
    const std::int64_t length = settings.length > 0 ? settings.length : std::min(6 * dpi, ZplMaxLength);
    PrintedLabel out;
    out.dots = DotMask(width, length);
    out.copies = label.copies;
    out.from = label.from;
    out.to = to;
    out.skipped = label.skipped;
    out.complete = complete;
    const std::int64_t dx = -settings.shiftLeft, dy = settings.shiftTop;
    for (const ZplOp& op : label.ops) {
        const std::int64_t x = op.x + dx, y = op.y + dy;
        switch (op.kind) {
        case ZplOp::Kind::Stamp: zpl::PaintMask(out.dots, op.mask, x, y, op.ink); break;
        case ZplOp::Kind::Box: zpl::PaintBox(out.dots, x, y, op.w, op.h, op.t, op.rounding, op.ink); break;
        case ZplOp::Kind::Ellipse: zpl::PaintEllipse(out.dots, x, y, op.w, op.h, op.t, op.ink); break;
        case ZplOp::Kind::Diagonal: zpl::PaintDiagonal(out.dots, x, y, op.w, op.h, op.t, op.rising, op.ink); break;
        }
        LabelDrawn d = op.drawn;
        d.left += dx, d.right += dx, d.top += dy, d.bottom += dy;
        out.drawn.push_back(std::move(d));
    }
    // ^PM mirrors the label left to right, ^POI turns it by 180 degrees.
    if (settings.mirrored || settings.inverted) {
        DotMask turned(width, length);
        for (std::int64_t y = 0; y < length; ++y)
            for (std::int64_t x = 0; x < width; ++x) {
                if (!out.dots.At(x, y)) continue;
                std::int64_t tx = settings.mirrored ? width - 1 - x : x, ty = y;
                if (settings.inverted) tx = width - 1 - tx, ty = length - 1 - y;
                turned.Row(ty)[tx / 8] |= std::uint8_t(1u << (tx % 8));
            }
        out.dots = std::move(turned);
        for (LabelDrawn& d : out.drawn) {
            if (settings.mirrored) std::tie(d.left, d.right) = std::pair(width - d.right, width - d.left);
            if (settings.inverted) {
                std::tie(d.left, d.right) = std::pair(width - d.right, width - d.left);
                std::tie(d.top, d.bottom) = std::pair(length - d.bottom, length - d.top);
            }
        }
    }
    return out;
}

std::string ZplSerialData(std::string_view data, std::int64_t steps, bool zeros) {
    std::size_t end = data.size();
    while (end > 0 && !(data[end - 1] >= '0' && data[end - 1] <= '9')) --end;
    if (end == 0) return std::string(data);
    std::size_t begin = end;
    while (begin > 0 && end - begin < 12 && data[begin - 1] >= '0' && data[begin - 1] <= '9') --begin;
    const std::size_t digits = end - begin;
    const std::int64_t modulo = 1000000000000;  // 12 digits
    std::int64_t value = 0;
    for (std::size_t i = begin; i < end; ++i) value = value * 10 + (data[i] - '0');
    // steps times an increment of at most 12 digits: taken modulo first, so nothing overflows.
    value = ((value + steps % modulo) % modulo + modulo) % modulo;
    std::string number = std::to_string(value);
    if (zeros && number.size() < digits) number.insert(0, digits - number.size(), '0');
    return std::string(data.substr(0, begin)) + number + std::string(data.substr(end));
}

void ZplState::EndLabel(std::uint64_t to, bool complete) {
    if (!label.storing && !label.serials.empty() && label.copies > label.replicates) {
        // ^SN: each run of `replicates` copies is its own label, its serial
        // numbers advanced; the first as it is.
        const int copies = label.copies, replicates = std::max(1, label.replicates);
        for (int first = 0, k = 0; first < copies; first += replicates, ++k) {
            if (k > 0)
                for (ZplSerial& serial : label.serials) {
                    ZplField f = serial.field;
                    const std::int64_t step = f.serialStep % 1000000000000;
                    f.data = ZplSerialData(serial.field.data, (step * (k % 1000000000000)) % 1000000000000, f.serialZeros);
                    std::optional<ZplOp> op = FieldOp(f, serial.command);
                    if (!op) continue;
                    op->drawn.command = label.ops[serial.op].drawn.command;
                    op->drawn.offset = label.ops[serial.op].drawn.offset;
                    label.ops[serial.op] = std::move(*op);
                }
            label.copies = std::min(replicates, copies - first);
            if (!Print(complete, to)) break;
        }
    } else if (!label.storing) {
        Print(complete, to);
    }
    label = ZplLabelState{};
    field = ZplField{};
}

bool ZplState::Print(bool complete, std::uint64_t to) {
    {
        PrintedLabel printed = Paint(complete, to);
        const std::int64_t dots = printed.dots.Across() * printed.dots.Down();
        if (pendingDots + dots > ZplPendingDots) {
            ++labelsDropped;
            Notice("printer: the label from byte " + std::to_string(label.from) +
                   " was dropped: the labels not yet shown hold " + std::to_string(ZplPendingDots) + " dots");
            return false;
        }
        pendingDots += dots;
        if (!complete)
            Notice("printer: the label from byte " + std::to_string(label.from) + " had no ^XZ: printed as far as it got");
        done.push_back(std::move(printed));
    }
    return true;
}
