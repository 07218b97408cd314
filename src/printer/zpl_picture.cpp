#include "printer/zpl_picture.h"

#include <algorithm>

#include "display/painter.h"
#include "display/pixel_buffer.h"
#include "printer/roll_picture.h"

ZplPrinter LabelPrinter(const Geometry& geometry) { return ZplPrinter(geometry.dpi, geometry.width); }

ZplPrinted PrintZpl(std::string_view burst, const Geometry& geometry) {
    burst.remove_prefix(std::size_t(std::min<std::uint64_t>(std::uint64_t(geometry.skip), burst.size())));
    ZplPrinter printer = LabelPrinter(geometry);
    printer.Feed(burst);
    printer.EndOfStream();
    ZplPrinted printed;
    printed.labels = printer.TakeLabels();
    printed.notices = printer.TakeNotices();
    printed.skipped = printer.Skipped();
    return printed;
}

std::string ZplLabelPicture(const ZplLabel& label, const Geometry& geometry) {
    return EscPosRowsPixelBuffer(label.dots, geometry);
}

std::string ZplRasterPicture(std::string_view burst, const Geometry& geometry) {
    const ZplPrinted printed = PrintZpl(burst, geometry);
    const DotMask none(0, 0);
    const DotMask& dots = printed.labels.empty() ? none : printed.labels.back().dots;
    return PaintDots(dots, CellOf(geometry), SurfaceWidth, SurfaceHeight);
}

std::string ZplInspected(const ZplLabel& label, const Geometry& geometry, std::int64_t px, std::int64_t py) {
    const DotCell cell = CellOf(geometry);
    const std::int64_t x = px / std::max(cell.pitchX, 1), y = py / std::max(cell.pitchY, 1);
    if (x >= label.dots.Across() || y >= label.dots.Down() || !label.dots.At(x, y)) return "  [no dot]";
    const ZplDrawn* drawn = ZplDotSource(label, x, y);
    if (!drawn) return "  [dot, of no command]";
    return "  [" + drawn->command + " at byte " + std::to_string(drawn->offset) + "]";
}
