// Painted in order into the label's mask, then turned; the regions drawn
// are clipped and turned with it.
#include "printer/label_canvas.h"

#include <algorithm>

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

DotMask Mirrored(const DotMask& dots) {
    DotMask out(dots.Across(), dots.Down());
    const std::int64_t w = dots.Across();
    for (std::int64_t y = 0; y < dots.Down(); ++y)
        for (std::int64_t x = 0; x < w; ++x)
            if (dots.At(x, y)) out.Row(y)[(w - 1 - x) / 8] |= std::uint8_t(1u << ((w - 1 - x) % 8));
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
    if (mirrored) {
        label.dots = Mirrored(label.dots);
        for (LabelDrawn& d : label.drawn) d = {width - d.right, d.top, width - d.left, d.bottom, d.command, d.offset};
    }
    if (turned) {
        label.dots = printing::Turned(std::move(label.dots), 'I');
        for (LabelDrawn& d : label.drawn)
            d = {width - d.right, height - d.bottom, width - d.left, height - d.top, d.command, d.offset};
    }
    return label;
}
