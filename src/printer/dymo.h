// The DYMO LabelWriter: its raster protocol, read as the printer reads it
// and drawn as the labels it prints (POS=DYMO).
//
// The printer knows no shapes or text: the host sends the label as dot
// lines, each one line of the print head, and feeds the label out.
//   ESC B n        dot tab: the lines start n bytes (8n dots) from the left
//   ESC D n        bytes a line (1 to 255; the head's width cuts what is past it)
//   ESC L n1 n2    the label's length in dot lines (n1 the high byte)
//   ESC f 1 n      n blank lines (the byte before n is 1, or '1')
//   SYN d1..dn     one dot line of ESC D bytes, the first byte's high bit leftmost
//   ETB r1..       one compressed dot line: each byte a run of (low 7 bits) + 1
//                  dots, black when its high bit is set, up to ESC D x 8 dots
//   ESC E, FF      form feed: the label is printed and fed out
//   ESC G          short form feed: the same, for this picture
//   ESC @, ESC *   reset: dot tab 0, the head's bytes a line, no label length
// Read and skipped quietly, since they change nothing on the paper: ESC A
// (status), ESC V (version), ESC Q n1 n2, ESC q n (roll), ESC c/d/e/g
// (density), ESC h/i (speed), NUL; an ESC before another ESC is the
// padding a driver sends to bring the printer in step. Anything else is
// skipped to the next ESC, SYN, ETB or FF, counted and said.
//
// A label is as wide as the print head (WIDTH dots, 672 by default: the
// LabelWriter 400 and 450), as long as ESC L says or as its lines, if
// longer. Nothing is printed before the first line or skip; a form feed with
// nothing on the label feeds it out blank. Settings carry on across labels,
// jobs and connections.
//
// Bounds: a label holds at most DymoMaxLines lines (the rest are dropped
// and said); a longer ESC L is refused; a line is at most 255 bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "printer/label_printer.h"

// A 10 foot label at 300 dpi.
inline constexpr std::int64_t DymoMaxLines = 36000;
// The LabelWriter 400 and 450 heads: 84 bytes, 672 dots.
inline constexpr int DymoHeadDots = 672;
inline constexpr int DymoDpi = 300;

struct DymoState;

class DymoPrinter : public LabelPrinter {
public:
    // `headDots`: the print head's width, and so the labels' (1 to LabelMaxWidth).
    explicit DymoPrinter(int dpi = DymoDpi, int headDots = DymoHeadDots);
    ~DymoPrinter() override;
    DymoPrinter(DymoPrinter&&) noexcept;
    DymoPrinter& operator=(DymoPrinter&&) noexcept;

    void Feed(std::string_view bytes) override;
    // A command cut by the connection's end is dropped (and said); the label stays open.
    void EndOfConnection() override;
    void EndOfStream() override;

    std::vector<PrintedLabel> TakeLabels() override;
    bool LabelOpen() const override;
    PrintedLabel OpenLabel() const override;
    std::vector<std::string> TakeNotices() override;

    std::uint64_t Skipped() const override;
    std::uint64_t Fed() const override;
    int Dpi() const override;

private:
    std::unique_ptr<DymoState> state_;
};
