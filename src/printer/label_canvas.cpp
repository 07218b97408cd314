// Painted in order into the label's mask, then turned; the regions drawn
// are clipped and turned with it.
#include "printer/label_canvas.h"

#include <algorithm>
#include <array>
#include <vector>

bool LabelCanvas::Add(CanvasThing thing, std::string& why) {
    // A shape costs the dots it may paint, a mask the dots it holds.
    const auto side = [](std::int64_t v) { return std::clamp<std::int64_t>(v, 0, LabelCanvasSide); };
    const std::int64_t area = thing.kind == CanvasThing::Kind::Mask ? thing.mask.Across() * thing.mask.Down()
                                                                    : side(thing.w) * side(thing.h);
    if (things_.size() >= LabelCanvasThings || dots_ + area > LabelCanvasDots) {
        why = "the label holds no more (at most " + std::to_string(LabelCanvasThings) + " things, " +
              std::to_string(LabelCanvasDots) + " dots of them)";
        return false;
    }
    dots_ += area;
    things_.push_back(std::move(thing));
    return true;
}

void LabelCanvas::Clear() {
    things_.clear();
    dots_ = 0;
}

namespace {

// Each row's dots right to left, and the rows bottom to top when
// `upsideDown` (with the mirror, a turn by 180 degrees): a byte at a time
// through a table of reversed bytes, as a label is turned each time it is
// shown.
DotMask Reversed(const DotMask& dots, bool upsideDown) {
    static const auto Table = [] {
        std::array<std::uint8_t, 256> t{};
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 8; ++k)
                if (b >> k & 1) t[std::size_t(b)] |= std::uint8_t(1u << (7 - k));
        return t;
    }();
    const std::int64_t across = dots.Across(), down = dots.Down();
    const std::size_t bytes = std::size_t((across + 7) / 8);
    const int shift = int(bytes * 8 - std::size_t(across));  // the padding the reversed row starts with
    DotMask out(across, down);
    std::vector<std::uint8_t> row(bytes + 1);
    for (std::int64_t y = 0; y < down; ++y) {
        const std::uint8_t* from = dots.Row(y);
        for (std::size_t i = 0; i < bytes; ++i) row[i] = Table[from[bytes - 1 - i]];
        row[bytes] = 0;
        std::uint8_t* to = out.Row(upsideDown ? down - 1 - y : y);
        for (std::size_t i = 0; i < bytes; ++i)
            to[i] = std::uint8_t(row[i] >> shift | (shift ? row[i + 1] << (8 - shift) : 0));
        if (across % 8) to[bytes - 1] &= std::uint8_t((1u << (across % 8)) - 1);  // no dot past the width
    }
    return out;
}

}  // namespace

PrintedLabel LabelCanvas::Paint(std::int64_t width, std::int64_t height, bool turned, bool mirrored) const {
    using printing::Ink;
    width = std::clamp<std::int64_t>(width, 1, LabelCanvasSide);
    height = std::clamp<std::int64_t>(height, 1, LabelCanvasSide);
    PrintedLabel label;
    label.dots = DotMask(width, height);
    for (const CanvasThing& t : things_) {
        std::int64_t right = t.x + t.w, bottom = t.y + t.h;
        switch (t.kind) {
            case CanvasThing::Kind::Mask:
                printing::PaintMask(label.dots, t.mask, t.x, t.y, t.ink);
                right = t.x + t.mask.Across();
                bottom = t.y + t.mask.Down();
                break;
            case CanvasThing::Kind::Box: printing::PaintBox(label.dots, t.x, t.y, t.w, t.h, t.t, t.rounding, t.ink); break;
            case CanvasThing::Kind::Ellipse: printing::PaintEllipse(label.dots, t.x, t.y, t.w, t.h, t.t, t.ink); break;
            case CanvasThing::Kind::Diagonal:
                printing::PaintDiagonal(label.dots, t.x, t.y, t.w, t.h, t.t, t.rising, t.ink);
                break;
        }
        LabelDrawn d{std::max<std::int64_t>(t.x, 0), std::max<std::int64_t>(t.y, 0), std::min(right, width),
                     std::min(bottom, height), t.command, t.offset};
        if (d.left < d.right && d.top < d.bottom) label.drawn.push_back(std::move(d));
    }
    // Turned by 180 degrees is mirrored and upside down; mirrored twice is as drawn.
    if (mirrored != turned) label.dots = Reversed(label.dots, turned);
    else if (turned) label.dots = Reversed(Reversed(label.dots, false), true);
    for (LabelDrawn& d : label.drawn) {
        if (mirrored) d = {width - d.right, d.top, width - d.left, d.bottom, d.command, d.offset};
        if (turned) d = {width - d.right, height - d.bottom, width - d.left, height - d.top, d.command, d.offset};
    }
    return label;
}
