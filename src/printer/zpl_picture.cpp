#include "printer/zpl_picture.h"

#include <algorithm>
#include <cstring>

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

std::int64_t ZplPictureRows(const ZplLabel& label, const Geometry& geometry) {
    const DotCell cell = CellOf(geometry);
    const std::int64_t rowBytes =
        std::max<std::int64_t>(1, label.dots.Across() * cell.pitchX * cell.pitchY * std::int64_t(BytesPerPixel));
    return std::min(label.dots.Down(), std::max<std::int64_t>(1, ZplPictureBytes / rowBytes));
}

std::string ZplLabelPicture(const ZplLabel& label, const Geometry& geometry) {
    const std::int64_t rows = ZplPictureRows(label, geometry);
    if (rows >= label.dots.Down()) return EscPosRowsPixelBuffer(label.dots, geometry);
    DotMask first(label.dots.Across(), rows);
    std::memcpy(first.Row(0), label.dots.Row(0), label.dots.Stride() * std::size_t(rows));
    return EscPosRowsPixelBuffer(first, geometry);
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
