// Whole DYMO LabelWriter jobs through its printer as the run drives it:
// the stream fed in slices, connections ended between some of them, the
// labels taken and painted, what drew their dots asked. Run under
// -rss_limit_mb=512 and -timeout, it finds a job that takes too much memory
// or time; the checks here find a label past its bounds or a record outside
// its label.
// Input: one byte for the head's width and the slice's length, one for
// where connections end, then the stream.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "display/pixel_buffer.h"
#include "printer/dymo.h"
#include "printer/label_picture.h"

namespace {

#define HARNESS __attribute__((no_sanitize("coverage")))

constexpr std::int64_t PaintedDots = std::int64_t(1) << 20;

HARNESS void Check(const PrintedLabel& label, const Geometry& geometry, std::uint64_t fed) {
    if (label.dots.Across() != geometry.width) std::abort();
    if (label.dots.Down() < 1 || label.dots.Down() > DymoMaxLines) std::abort();
    if (label.from > label.to || label.to > fed) std::abort();
    for (const LabelDrawn& d : label.drawn)
        if ((d.command != "SYN" && d.command != "ETB") || d.offset < label.from || d.offset >= label.to) std::abort();
    if (label.dots.Across() * label.dots.Down() <= PaintedDots) {
        const std::string picture = LabelPicture(label, geometry);
        if (picture.size() < PixelBufferHeaderSize) std::abort();
        for (std::int64_t y = 0; y < label.dots.Down(); y += 7)
            for (std::int64_t x = 0; x < label.dots.Across(); x += 5) {
                const LabelDrawn* d = LabelDotSource(label, x, y);
                if (label.dots.At(x, y) != (d != nullptr)) std::abort();  // every dot is a line's
            }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static constexpr int Heads[] = {672, 12, 1248, 64};
    Geometry geometry = LabelGeometry(300, Heads[data[0] & 3], 1);
    geometry.layout = Layout::Dymo;
    const std::size_t slice = 1 + (data[0] >> 2) * 17;
    const std::uint8_t ends = data[1];
    const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);
    DymoPrinter printer(geometry.dpi, geometry.width);
    std::size_t n = 0;
    for (std::size_t at = 0; at < stream.size(); at += slice, ++n) {
        printer.Feed(stream.substr(at, slice));
        if (ends >> (n % 8) & 1) printer.EndOfConnection();
        for (const PrintedLabel& label : printer.TakeLabels()) Check(label, geometry, printer.Fed());
        printer.TakeNotices();
        if (printer.LabelOpen() && n % 64 == 0) Check(printer.OpenLabel(), geometry, printer.Fed());
    }
    printer.EndOfStream();
    for (const PrintedLabel& label : printer.TakeLabels()) Check(label, geometry, printer.Fed());
    if (printer.Fed() != stream.size()) std::abort();
    return 0;
}
