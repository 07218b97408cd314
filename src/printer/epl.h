// The EPL2 label printer (POS=EPL): a command a line, each label from N
// (the image buffer cleared) to P (printed), one dot a printer dot at its
// resolution (203, 300 or 600 dpi).
//
//   N             a new label: the image buffer cleared
//   q w           the label's width in dots (WIDTH, then 4 inches, until q)
//   Q l,g[,o]     the label's length in dots (6 inches until Q), gap, offset
//   R x,y         the reference point: every position counted from it
//   ZT / ZB       printed from the top (as drawn) / from the bottom (turned 180)
//   A             text: x, y, rotation 0-3, font 1-5 (203 dpi cells 8 x 12,
//                 10 x 16, 12 x 20, 14 x 24, 32 x 48 dots; 300 dpi 12 x 20,
//                 16 x 28, 20 x 36, 24 x 44, 48 x 80; 600 dpi twice those),
//                 multipliers 1-6 or 8 across and 1-9 down, N or R (reverse),
//                 "data"
//   B             barcodes: x, y, rotation, type (1 1A 1B 1C Code 128, 3 and
//                 3C Code 39, 9 Code 93, 2 and 2C Interleaved 2 of 5, E30
//                 EAN-13, E80 EAN-8, UA0 UPC-A, UE0 UPC-E, K Codabar),
//                 narrow and wide bar widths, height, B or N (its text line),
//                 "data"
//   b             2D codes: x, y, Q (QR: s scale, e error level L M Q H), D
//                 (Data Matrix: h module size), P (PDF417: x module width,
//                 y row height, l security level, t truncated), A (Aztec: m
//                 module size), M (MaxiCode); "data"
//   GW x,y,n,h    a graphic of h rows of n bytes, binary, after a comma or a
//                 line end; a 0 bit prints black, the leftmost dot the most
//                 significant bit
//   LO LE LW      a line (black, reversing, white): x, y, width, height
//   LS            a diagonal line: x1, y1, thickness, x2, y2
//   X             a box: x1, y1, thickness, x2, y2
//   P n[,m]       the label printed n times (m copies of each)
//   ;             a comment line
// Settings that change nothing on the paper (D, S, O, I, JB, JF, U..., Y,
// oR ...) are read and skipped quietly; a command it does not know, or one
// whose parameters it cannot use, is skipped to the next line, counted and
// said. EPL2 asks nothing of its driver before it prints, so no status
// request of it is answered.
#pragma once

#include <string_view>

#include "printer/line_printer.h"

class EplPrinter : public LinePrinter {
public:
    // `labelWidth`: the labels' width until q gives one (0: 4 inches).
    explicit EplPrinter(int dpi = 203, int labelWidth = 0);

private:
    void Command(const LineCommand& command) override;
    std::uint64_t BinaryLength(std::string_view head, char at) override;
    std::int64_t LabelWidth() const override { return width_; }
    std::int64_t LabelHeight() const override { return height_; }
    bool LabelTurned() const override { return fromBottom_; }

    // epl_commands.cpp: what draws, each with its parameters after its name.
    void Text(const LineCommand& c, std::string_view params);
    void Barcode(const LineCommand& c, std::string_view params);
    void Code2D(const LineCommand& c, std::string_view params);
    void Graphic(const LineCommand& c, std::string_view params);
    void Line(const LineCommand& c, std::string_view name, std::string_view params);
    void Diagonal(const LineCommand& c, std::string_view params);
    void Box(const LineCommand& c, std::string_view params);

    std::int64_t width_, height_;
    std::int64_t originX_ = 0, originY_ = 0;  // R
    bool fromBottom_ = false;                 // ZB
};
