// Whole jobs through the printer as the run drives it: the stream fed in
// slices, after each the window's picture of the roll painted again where
// it changed, the newest receipts' pictures made for saving and encoded as
// PNG, and the rows of saved receipts far above the window let go of. Run
// under -rss_limit_mb=512 and -timeout, it finds a job that takes too much
// memory or time; the checks here find a picture past its bound.
// Input: one byte for the paper's width and the scale, one for the slice's
// length, one for the rows the printer keeps, then the stream.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "display/painter.h"
#include "display/pixel_buffer.h"
#include "display/png.h"
#include "display/viewport.h"
#include "printer/roll_picture.h"

namespace {

#define HARNESS __attribute__((no_sanitize("coverage")))

// Smaller than the run's bounds, so that a run of the fuzzer stays fast;
// the same code draws and cuts them.
constexpr std::int64_t PictureBytes = std::int64_t(1) << 18;
constexpr std::int64_t ReceiptBytes = std::int64_t(1) << 16;

Geometry Paper(int width, int scale) {
    return ReceiptPageGeometry(width, scale);
}

HARNESS std::int64_t RowBytes(const EscPosPrinter& printer, const Geometry& geometry) {
    const DotCell cell = CellOf(geometry);
    return std::max<std::int64_t>(1, std::int64_t(printer.Width()) * cell.pitchX * cell.pitchY * 4);
}

// A receipt's picture holds at most its bound (one row at least), and it
// encodes.
HARNESS void SaveReceipt(const EscPosPrinter& printer, const EscPosReceipt& receipt, const Geometry& geometry) {
    const EscPosReceiptPicture picture = ReceiptPicture(printer, receipt, geometry, ReceiptBytes);
    if (picture.rows < 0 || picture.rows > picture.mostRows) std::abort();
    if (picture.first < 0 || picture.first + picture.rows > std::max<std::int64_t>(receipt.bottom - receipt.top, 0))
        std::abort();
    if (picture.pixels.empty()) {
        if (receipt.bottom <= receipt.top) std::abort();  // an empty receipt is a blank row
        return;
    }
    const std::int64_t most = std::max(ReceiptBytes, RowBytes(printer, geometry));
    if (std::int64_t(picture.pixels.size()) > most + std::int64_t(PixelBufferHeaderSize)) std::abort();
    if (PixelBufferToPng(picture.pixels).empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    static constexpr int Widths[] = {8, 96, 384, 576};
    const Geometry geometry = Paper(Widths[data[0] & 3], 1 + (data[0] >> 2) % 3);
    const std::size_t slice = 1 + std::size_t(data[1]) * 8;
    static constexpr std::int64_t Kept[] = {1 << 10, 1 << 14, 1 << 20};
    const std::int64_t rowsKept = Kept[data[2] % 3];
    const std::int64_t rowsHeld = rowsKept / 4;
    const std::string_view stream(reinterpret_cast<const char*>(data + 3), size - 3);

    EscPosPrinter printer(geometry.width, rowsKept);
    EscPosRollPicture picture;
    std::size_t saved = 0;
    const std::int64_t shown = DotsDown(geometry, SurfaceHeight);
    for (std::size_t at = 0; at < stream.size(); at += slice) {
        printer.Feed(stream.substr(at, slice));
        if (printer.TakeNotices().size() > 65) std::abort();
        // The window's picture: the newest rows its bytes allow.
        const std::int64_t rows = std::max(PictureBytes / RowBytes(printer, geometry), shown);
        const std::int64_t top = std::max(printer.FirstRowKept(), printer.Height() - rows);
        picture = DrawRollPicture(printer, geometry, top, picture);
        if (picture.picture.height > (rows + 1) * CellOf(geometry).pitchY) std::abort();
        // Each receipt cut, saved; then the rows of saved ones above the window let go.
        const auto& cut = printer.CutReceipts();
        for (; saved < cut.size(); ++saved) SaveReceipt(printer, cut[saved], geometry);
        const std::int64_t shownTop = printer.Height() - shown;
        if (shownTop - printer.FirstRowKept() > rowsHeld)
            printer.Forget(std::min(printer.OpenReceipt().top, shownTop));
    }
    printer.EndOfStream();
    if (printer.TakeNotices().size() > 65) std::abort();
    const auto& cut = printer.CutReceipts();
    for (; saved < cut.size(); ++saved) SaveReceipt(printer, cut[saved], geometry);
    const EscPosReceipt open = printer.OpenReceipt();
    if (open.to > open.from) SaveReceipt(printer, open, geometry);
    return 0;
}
