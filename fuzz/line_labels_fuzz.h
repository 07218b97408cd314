// Whole label jobs through a line label printer (EPL2, TSPL) as the run
// drives it: the stream fed in slices, connections ended between some of
// them, the labels taken and painted as pictures, what drew their dots
// asked, and the printer's answers to the same bytes. Run under
// -rss_limit_mb=512 and -timeout, it finds a job that takes too much memory
// or time; the checks here find a label past its bounds or a record outside
// its label.
// Input: one byte for the resolution and the slice's length, one for where
// connections end, then the stream.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "display/pixel_buffer.h"
#include "printer/label_canvas.h"
#include "printer/label_picture.h"
#include "printer/label_printer.h"
#include "printer/label_printers.h"
#include "printer/line_printer.h"
#include "printer/status_answers.h"

#define HARNESS __attribute__((no_sanitize("coverage")))

namespace line_labels_fuzz {

// A label's picture is painted only while small, so a run stays fast.
constexpr std::int64_t PaintedDots = std::int64_t(1) << 20;

HARNESS inline void Check(const PrintedLabel& label, const Geometry& geometry) {
    if (label.dots.Across() < 1 || label.dots.Across() > LabelMaxWidth) std::abort();
    if (label.dots.Down() < 1 || label.dots.Down() > LabelCanvasSide) std::abort();
    if (label.copies < 1 || label.copies > LineMaxCopies) std::abort();
    if (label.from > label.to) std::abort();
    for (const LabelDrawn& d : label.drawn)
        if (d.command.empty() || d.command.size() > 8 || d.left < 0 || d.top < 0 || d.right > label.dots.Across() ||
            d.bottom > label.dots.Down())
            std::abort();
    if (label.dots.Across() * label.dots.Down() <= PaintedDots) {
        const std::string picture = LabelPicture(label, geometry);
        if (picture.size() < PixelBufferHeaderSize) std::abort();
        for (std::int64_t y = 0; y < label.dots.Down(); y += 7)
            for (std::int64_t x = 0; x < label.dots.Across(); x += 5) {
                const LabelDrawn* d = LabelDotSource(label, x, y);
                if (d && !label.dots.At(x, y)) std::abort();
            }
    }
}

HARNESS inline int Run(Layout layout, const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static constexpr int Dpis[] = {203, 300, 600, 203};
    const int dpi = Dpis[data[0] & 3];
    const std::size_t slice = 1 + (data[0] >> 2) * 17;
    const std::uint8_t ends = data[1];
    const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);
    const Geometry geometry = LabelGeometry(dpi, (data[0] & 0x80) ? 400 : 0, 1, layout);
    std::unique_ptr<LabelPrinter> printer = MakeLabelPrinter(geometry);
    StatusAnswers answers(AnswerLanguageOf(geometry));
    std::size_t n = 0;
    for (std::size_t at = 0; at < stream.size(); at += slice, ++n) {
        const std::string_view piece = stream.substr(at, slice);
        printer->Feed(piece);
        answers.Take(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
        if (ends >> (n % 8) & 1) printer->EndOfConnection();
        for (const PrintedLabel& label : printer->TakeLabels()) Check(label, geometry);
        printer->TakeNotices();
        if (printer->LabelOpen() && n % 4 == 0) Check(printer->OpenLabel(), geometry);
    }
    printer->EndOfStream();
    for (const PrintedLabel& label : printer->TakeLabels()) Check(label, geometry);
    if (printer->Fed() != stream.size()) std::abort();
    return 0;
}

}  // namespace line_labels_fuzz
