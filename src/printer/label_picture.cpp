#include "printer/label_picture.h"

#include <algorithm>
#include <cstring>

#include "display/painter.h"
#include "display/pixel_buffer.h"
#include "printer/label_printers.h"
#include "printer/roll_picture.h"

PrintedLabels PrintLabels(std::string_view burst, const Geometry& geometry) {
    burst.remove_prefix(std::size_t(std::min<std::uint64_t>(std::uint64_t(geometry.skip), burst.size())));
    const std::unique_ptr<LabelPrinter> printer = MakeLabelPrinter(geometry);
    printer->Feed(burst);
    printer->EndOfStream();
    PrintedLabels printed;
    printed.labels = printer->TakeLabels();
    printed.notices = printer->TakeNotices();
    printed.skipped = printer->Skipped();
    return printed;
}

std::int64_t LabelPictureRows(const PrintedLabel& label, const Geometry& geometry) {
    const DotCell cell = CellOf(geometry);
    const std::int64_t rowBytes =
        std::max<std::int64_t>(1, label.dots.Across() * cell.pitchX * cell.pitchY * std::int64_t(BytesPerPixel));
    return std::min(label.dots.Down(), std::max<std::int64_t>(1, LabelPictureBytes / rowBytes));
}

std::string LabelPicture(const PrintedLabel& label, const Geometry& geometry) {
    const std::int64_t rows = LabelPictureRows(label, geometry);
    if (rows >= label.dots.Down()) return EscPosRowsPixelBuffer(label.dots, geometry);
    DotMask first(label.dots.Across(), rows);
    std::memcpy(first.Row(0), label.dots.Row(0), label.dots.Stride() * std::size_t(rows));
    return EscPosRowsPixelBuffer(first, geometry);
}

std::string LabelRasterPicture(std::string_view burst, const Geometry& geometry) {
    const PrintedLabels printed = PrintLabels(burst, geometry);
    const DotMask none(0, 0);
    const DotMask& dots = printed.labels.empty() ? none : printed.labels.back().dots;
    return PaintDots(dots, CellOf(geometry), SurfaceWidth, SurfaceHeight);
}

std::string LabelInspected(const PrintedLabel& label, const Geometry& geometry, std::int64_t px, std::int64_t py) {
    const DotCell cell = CellOf(geometry);
    const std::int64_t x = px / std::max(cell.pitchX, 1), y = py / std::max(cell.pitchY, 1);
    if (x >= label.dots.Across() || y >= label.dots.Down() || !label.dots.At(x, y)) return "  [no dot]";
    const LabelDrawn* drawn = LabelDotSource(label, x, y);
    if (!drawn) return "  [dot, of no command]";
    return "  [" + drawn->command + " at byte " + std::to_string(drawn->offset) + "]";
}
