// The TSPL label printer (POS=TSPL): a command a line, each label drawn in
// the image buffer from CLS (cleared) to PRINT, one dot a printer dot at
// its resolution (203, 300 or 600 dpi).
//
//   SIZE w,h          the label's size: inches, or "mm" or "dot" after each
//                     number (WIDTH, then 4 x 6 inches, until SIZE)
//   GAP, BLINE, OFFSET the paper's gaps, marks and feed: nothing on the label
//   DIRECTION n[,m]   1: the label printed turned by 180 degrees; m = 1 mirrored
//   REFERENCE x,y     every position counted from it
//   CLS               the image buffer cleared: a new label
//   BITMAP x,y,w,h,m,data  w bytes a row, h rows, binary after the comma; a 0
//                     bit prints black, the leftmost dot the most significant;
//                     m 0 overwrites its area, 1 ORs, 2 XORs
//   TEXT x,y,"font",r,mx,my,[align,]"text"  fonts "1" to "8" (203 dpi cells
//                     8 x 12, 12 x 20, 16 x 24, 24 x 32, 32 x 48, 14 x 19,
//                     21 x 27, 14 x 25 dots, other resolutions in proportion)
//                     times mx x my (1 to 10), or "0" and any "*.TTF" (the
//                     scalable font, mx x my points); r 0, 90, 180, 270
//                     clockwise about (x, y); align 1 left, 2 centre, 3 right
//   BAR x,y,w,h       a black bar        BOX x,y,xe,ye,t[,radius]  a box
//   CIRCLE x,y,d,t    a circle           ELLIPSE x,y,w,h,t         an ellipse
//   REVERSE x,y,w,h   an area reversed   ERASE x,y,w,h             an area cleared
//   BARCODE x,y,"type",h,text,r,narrow,wide,[align,]"data"  128, 128M, 39,
//                     39S, 39C, 93, 25, 25C, EAN13, EAN8, UPCA, UPCE, CODA;
//                     text 0 none, 1-3 below the bars
//   QRCODE x,y,ecc,cell,mode,r,[model,mask,]"data"   ecc L M Q H, cell 1-10
//   DMATRIX x,y,w,h,[xm,rows,cols,]"data"   modules of xm dots, or the
//                     largest that fit w x h
//   PDF417 x,y,w,h,r,[options,]"data"  options E error level, W module width,
//                     H row height, C columns, R rows, T truncated
//   PRINT m[,n]       the label printed m times (n copies of each)
//   ESC ! c           the immediate commands (ESC ! ? the status: answered
//                     with ANSWER=1, status_answers.h), wherever they stand
// Settings that change nothing on the paper (SPEED, DENSITY, SET, CODEPAGE,
// SHIFT, HOME, FEED, SOUND, CUT, ...) are read and skipped quietly; a command
// it does not know, or one whose parameters it cannot use, is skipped to
// the next line, counted and said.
#pragma once

#include <string_view>
#include <vector>

#include "printer/line_printer.h"

class TsplPrinter : public LinePrinter {
public:
    // `labelWidth`: the labels' width until SIZE gives one (0: 4 inches).
    explicit TsplPrinter(int dpi = 203, int labelWidth = 0);

private:
    void Command(const LineCommand& command) override;
    std::uint64_t BinaryLength(std::string_view head, char at) override;
    std::int64_t LabelWidth() const override { return width_; }
    std::int64_t LabelHeight() const override { return height_; }
    bool LabelTurned() const override { return turned_; }
    bool LabelMirrored() const override { return mirrored_; }

    // tspl_commands.cpp: what draws.
    void Bitmap(const LineCommand& c, const std::vector<LineParam>& p);
    void Text(const LineCommand& c, const std::vector<LineParam>& p);
    void Area(const LineCommand& c, std::string_view name, const std::vector<LineParam>& p);
    void Box(const LineCommand& c, const std::vector<LineParam>& p);
    void Round(const LineCommand& c, std::string_view name, const std::vector<LineParam>& p);
    void Barcode(const LineCommand& c, const std::vector<LineParam>& p);
    void Qr(const LineCommand& c, const std::vector<LineParam>& p);
    void DataMatrix(const LineCommand& c, const std::vector<LineParam>& p);
    void Pdf417(const LineCommand& c, const std::vector<LineParam>& p);
    // A position parameter pair from the reference point, or false.
    bool Position(const std::vector<LineParam>& p, std::size_t at, std::int64_t& x, std::int64_t& y) const;

    std::int64_t width_, height_;
    std::int64_t originX_ = 0, originY_ = 0;  // REFERENCE
    bool turned_ = false, mirrored_ = false;  // DIRECTION
};
