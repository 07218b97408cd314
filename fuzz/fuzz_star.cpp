// Whole Star jobs (StarPRNT, Star Line Mode) through the receipt roll as the
// run drives it: the stream fed in slices, the window's picture painted
// again after each, every cut receipt's picture made and encoded, the
// inspector asked about dots. Run under -rss_limit_mb=512 and -timeout, it
// finds a job that takes too much memory or time; the checks here find a
// picture past its bound, a notice flood, and a roll that depends on where
// the stream was split.
// Input: one byte for the paper's width and the scale, one for the slice's
// length, then the stream.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "display/painter.h"
#include "display/pixel_buffer.h"
#include "display/png.h"
#include "display/viewport.h"
#include "printer/roll_picture.h"

namespace {

#define HARNESS __attribute__((no_sanitize("coverage")))

constexpr std::int64_t PictureBytes = std::int64_t(1) << 18;
constexpr std::int64_t ReceiptBytes = std::int64_t(1) << 16;
constexpr std::int64_t RowsKept = std::int64_t(1) << 14;
constexpr std::int64_t RowsCompared = 2048;  // split and whole rolls compared this far

HARNESS void SaveReceipt(const EscPosPrinter& printer, const EscPosReceipt& receipt, const Geometry& geometry) {
    const EscPosReceiptPicture picture = ReceiptPicture(printer, receipt, geometry, ReceiptBytes);
    if (picture.rows < 0 || picture.rows > picture.mostRows) std::abort();
    if (picture.pixels.empty()) return;
    if (PixelBufferToPng(picture.pixels).empty()) std::abort();
}

// What the inspector says of a dot: a command named only with a source.
HARNESS void Inspect(const EscPosPrinter& printer, std::int64_t x, std::int64_t y) {
    const EscPosDotSource source = printer.DotSource(x, y);
    if (source.kind == EscPosDotSource::Kind::NoDot && source.command) std::abort();
    if (source.command && std::strlen(source.command) > 16) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static constexpr int Widths[] = {8, 96, 384, 576};
    Geometry geometry = ReceiptPageGeometry(Widths[data[0] & 3], 1 + (data[0] >> 2) % 3);
    geometry.layout = Layout::Star;
    const std::size_t slice = 1 + std::size_t(data[1]) % 64;
    const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

    EscPosPrinter printer(RollLanguageOf(geometry), geometry.width, RowsKept);
    EscPosRollPicture picture;
    std::size_t saved = 0;
    const std::int64_t shown = DotsDown(geometry, SurfaceHeight);
    const DotCell cell = CellOf(geometry);
    const std::int64_t rowBytes = std::max<std::int64_t>(1, std::int64_t(geometry.width) * cell.pitchX * cell.pitchY * 4);
    for (std::size_t at = 0; at < stream.size(); at += slice) {
        printer.Feed(stream.substr(at, slice));
        if (printer.TakeNotices().size() > 65) std::abort();
        const std::int64_t rows = std::max(PictureBytes / rowBytes, shown);
        const std::int64_t top = std::max(printer.FirstRowKept(), printer.Height() - rows);
        picture = DrawRollPicture(printer, geometry, top, picture);
        if (picture.picture.height > (rows + 1) * cell.pitchY) std::abort();
        const auto& cut = printer.CutReceipts();
        for (; saved < cut.size(); ++saved) SaveReceipt(printer, cut[saved], geometry);
        Inspect(printer, std::int64_t(at) % geometry.width, std::max<std::int64_t>(printer.Height() - 1, 0));
    }
    printer.EndOfStream();
    if (printer.TakeNotices().size() > 65) std::abort();
    const auto& cut = printer.CutReceipts();
    for (; saved < cut.size(); ++saved) SaveReceipt(printer, cut[saved], geometry);
    for (std::int64_t y = 0; y < std::min<std::int64_t>(printer.Height(), 64); y += 7)
        for (std::int64_t x = 0; x < geometry.width; x += 5) Inspect(printer, x, y);

    // The same stream fed whole prints the same roll.
    EscPosPrinter whole(RollLanguageOf(geometry), geometry.width, RowsKept);
    whole.Feed(stream);
    whole.EndOfStream();
    if (whole.Height() != printer.Height() || whole.CutReceipts().size() != printer.CutReceipts().size() ||
        whole.Skipped() != printer.Skipped())
        std::abort();
    const std::int64_t compared = std::min(whole.Height(), RowsCompared);
    const DotMask a = whole.Rows(0, compared), b = printer.Rows(0, compared);
    for (std::int64_t y = 0; y < compared; ++y)
        if (std::memcmp(a.Row(y), b.Row(y), std::size_t(a.Stride())) != 0) std::abort();
    return 0;
}
