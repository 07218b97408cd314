#include "printer/roll.h"

#include <algorithm>

#include "display/pixel_buffer.h"

std::int64_t PrinterRoll::PictureTop(const Geometry& geometry) const {
    const DotCell cell = CellOf(geometry);
    const std::int64_t rowBytes =
        std::max<std::int64_t>(1, std::int64_t(printer.Width()) * cell.pitchX * cell.pitchY * std::int64_t(BytesPerPixel));
    const std::int64_t rows = std::max(PictureBytes / rowBytes, DotsDown(geometry, SurfaceHeight));
    return std::max(printer.FirstRowKept(), printer.Height() - rows);
}

void PrinterRoll::PaintPicture(const Geometry& geometry) {
    picture = DrawRollPicture(printer, geometry, PictureTop(geometry), picture);
}

std::vector<EscPosReceipt> PrinterRoll::ReceiptsToSave(bool end) {
    const auto& cut = printer.CutReceipts();
    std::vector<EscPosReceipt> receipts(cut.begin() + std::ptrdiff_t(std::min(receiptsSaved, cut.size())), cut.end());
    receiptsSaved = std::max(receiptsSaved, cut.size());
    const EscPosReceipt open = printer.OpenReceipt();
    if (end && open.to > open.from) receipts.push_back(open);
    return receipts;
}

EscPosReceiptPicture PrinterRoll::SavedPicture(const EscPosReceipt& receipt, const Geometry& geometry) const {
    return ReceiptPicture(printer, receipt, geometry, ReceiptBytes);
}

std::string PrinterRoll::ReceiptStream(const EscPosReceipt& receipt) const {
    // Of a receipt longer than the stream's bytes held, the newest.
    const std::uint64_t start = printer.StreamStart();
    const std::uint64_t from = std::max<std::uint64_t>(receipt.from, start), to = std::max<std::uint64_t>(receipt.to, from);
    return printer.Stream().substr(std::size_t(from - start), std::size_t(to - from));
}

void PrinterRoll::LetGoOfOldRows(const Geometry& geometry, bool saving) {
    const std::int64_t shownTop = printer.Height() - DotsDown(geometry, SurfaceHeight);
    if (shownTop - printer.FirstRowKept() <= RowsHeld) return;
    const auto& cut = printer.CutReceipts();
    const std::size_t done = saving ? receiptsSaved : cut.size();
    const std::int64_t keepFrom = done < cut.size() ? cut[done].top : printer.OpenReceipt().top;
    printer.Forget(std::min(keepFrom, shownTop));
}

std::optional<EscPosDotSource> DotOnRollPicture(const EscPosPrinter& printer, const Geometry& geometry,
                                                std::int64_t top, std::int64_t settled, std::int64_t px,
                                                std::int64_t py) {
    const DotCell cell = CellOf(geometry);
    const std::int64_t x = px / cell.pitchX, y = top + py / cell.pitchY;
    if (y >= settled || y < printer.FirstRowKept()) return std::nullopt;
    return printer.DotSource(x, y);
}
