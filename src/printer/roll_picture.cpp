#include "printer/roll_picture.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "display/painter.h"
#include "display/pixel_buffer.h"

EscPosPage PrintEscPos(std::string_view burst, const Geometry& geometry, std::int64_t rowsKept) {
    burst.remove_prefix(std::size_t(std::min<std::uint64_t>(std::uint64_t(geometry.skip), burst.size())));
    EscPosPrinter printer(RollLanguageOf(geometry), geometry.width, rowsKept);
    printer.Feed(burst);
    printer.EndOfStream();
    const std::int64_t height = printer.Height();
    return EscPosPage{printer.Width(), height, printer.Rows(0, std::min(height, rowsKept))};
}

std::string EscPosRowsPixelBuffer(const DotMask& rows, const Geometry& geometry) {
    const DotCell cell = CellOf(geometry);
    const std::int64_t width = rows.Across() * cell.pitchX;
    const std::int64_t height = std::min<std::int64_t>(std::max<std::int64_t>(rows.Down(), 1) * cell.pitchY, INT32_MAX);
    return PaintDots(rows, cell, std::int32_t(width), std::int32_t(height));
}

EscPosReceiptPicture ReceiptPicture(const EscPosPrinter& printer, const EscPosReceipt& receipt,
                                    const Geometry& geometry, std::int64_t maxBytes) {
    const DotCell cell = CellOf(geometry);
    const std::int64_t rowBytes = std::max<std::int64_t>(
        1, std::int64_t(printer.Width()) * cell.pitchX * cell.pitchY * std::int64_t(BytesPerPixel));
    const std::int64_t most = std::max<std::int64_t>(1, maxBytes / rowBytes);
    const std::int64_t top = std::max(receipt.top, printer.FirstRowKept());
    const std::int64_t rows =
        std::clamp<std::int64_t>(std::min(receipt.bottom, printer.FirstRowLost(top)) - top, 0, most);
    EscPosReceiptPicture picture;
    picture.first = top - receipt.top;
    picture.rows = rows;
    picture.mostRows = most;
    picture.cut = top != receipt.top || top + rows != receipt.bottom;
    // An empty receipt is one blank row, as it always was; rows not held are no picture.
    if (rows > 0 || receipt.bottom <= receipt.top)
        picture.pixels = EscPosRowsPixelBuffer(printer.Rows(top, rows), geometry);
    return picture;
}

namespace {

// About this many bytes of pixels a band: a burst that adds a line paints
// one or two bands, and a long roll is a few hundred of them.
constexpr std::int64_t BandBytes = 256 * 1024;

// The band of `before` that shows rows first .. end - 1 whole and that no
// byte can have changed since, or none.
Picture SettledBand(const EscPosRollPicture& before, std::int64_t first, std::int64_t end, std::int64_t pixelRows) {
    if (end > before.settled) return nullptr;
    const auto at = std::lower_bound(before.bandRows.begin(), before.bandRows.end(), first);
    if (at == before.bandRows.end() || *at != first) return nullptr;
    const Picture& band = before.picture.bands[std::size_t(at - before.bandRows.begin())];
    const auto size = ReadPixelBufferHeader(*band);
    return size && size->height == pixelRows && size->width == before.picture.width ? band : nullptr;
}

}  // namespace

EscPosRollPicture DrawRollPicture(const EscPosPrinter& printer, const Geometry& geometry, std::int64_t top,
                                  const EscPosRollPicture& before) {
    const DotCell cell = CellOf(geometry);
    const std::int64_t height = printer.Height();
    const std::int64_t shown = DotsDown(geometry, SurfaceHeight);
    top = std::clamp<std::int64_t>(top, 0, height);
    // The window's view of the newest rows ends 480 pixel rows down.
    const std::int64_t cut = height - top >= shown ? shown * cell.pitchY - SurfaceHeight : 0;
    const auto width = std::int32_t(std::int64_t(printer.Width()) * cell.pitchX);
    const std::int64_t bandRows =
        std::max<std::int64_t>(1, BandBytes / std::max<std::int64_t>(1, std::int64_t(width) * BytesPerPixel * cell.pitchY));
    EscPosRollPicture drawn;
    drawn.top = top;
    drawn.settled = printer.SettledRows();
    drawn.picture.width = width;
    for (std::int64_t first = top; first < height;) {
        const std::int64_t end = std::min((first / bandRows + 1) * bandRows, height);
        const std::int64_t pixelRows = (end - first) * cell.pitchY - (end == height ? cut : 0);
        Picture band = SettledBand(before, first, end, pixelRows);
        if (!band)
            band = std::make_shared<const std::string>(
                PaintDots(printer.Rows(first, end - first), cell, width, std::int32_t(pixelRows)));
        drawn.bandRows.push_back(first);
        drawn.picture.bands.push_back(std::move(band));
        drawn.picture.height += pixelRows;
        first = end;
    }
    return drawn;
}

std::string EscPosRasterPicture(std::string_view burst, const Geometry& geometry) {
    const EscPosPage page = PrintEscPos(burst, geometry, DotsDown(geometry, SurfaceHeight));
    return PaintDots(page.dots, CellOf(geometry), SurfaceWidth, SurfaceHeight);
}
