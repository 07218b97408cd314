// The mobile label printer: a CPCL command stream, read as the printer reads
// it and drawn as the labels it prints (POS=CPCL).
//
// A label is a session from its header, "! offset hres vres height qty", to
// PRINT: one command a line (CR LF or LF), its words parted by spaces. The
// label is WIDTH dots wide (PAGE-WIDTH / PW changes it), `height` units
// tall; a unit is a dot at resolution 200 and two at 100; `offset` moves
// every field right; `qty` copies are printed (at most 1024).
//   TEXT f s x y data      (T; TEXT90/T90, TEXT180/T180, TEXT270/T270,
//                          VTEXT/VT turned) font f, size s, its top left
//                          at x, y; the fonts are font.h's bitmap glyphs
//                          at the matrix each font number stands for
//                          (cpcl.cpp: CpclFonts), SETMAG w h times
//   BARCODE t w r h x y d  (B; VBARCODE/VB turned) UPCA, UPCE, EAN13, EAN8,
//                          39, 93, 128, I2OF5, CODABAR; narrow bar w, the
//                          ratio r (0-4 or 20-30), h tall; BARCODE-TEXT
//                          (BT) f s o / OFF its text below
//   BARCODE QR x y M m U u, then its data lines ("MA,data") to ENDQR
//   LINE x0 y0 x1 y1 w     (L), BOX x0 y0 x1 y1 w, INVERSE-LINE (IL): the
//                          line's dots reversed, what is under them included
//   EG w h x y hex         (EXPANDED-GRAPHICS) w bytes a row, h rows
//   CG w h x y bytes       (COMPRESSED-GRAPHICS) the same, binary
//   CENTER [end], LEFT, RIGHT [end]  justify the fields after them
//   FORM, PRINT            PRINT ends the label
// Settings that change nothing on the paper (CONTRAST, TONE, SPEED, ...)
// and utility lines ("! U1 ...") are read and skipped quietly; a command it
// does not know, one whose words it cannot use, and lines outside a label
// are skipped to the next line, counted and said.
//
// Bounds: a line holds at most CpclLineBytes; a label at most 8192 x 32000
// dots and 65536 fields; a graphic at most CpclGraphicBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "printer/label_printer.h"

inline constexpr std::size_t CpclLineBytes = std::size_t(4) << 20;
inline constexpr std::uint64_t CpclGraphicBytes = std::uint64_t(2) << 20;
inline constexpr std::int64_t CpclMaxHeight = 32000;
inline constexpr int CpclMaxCopies = 1024;

struct CpclState;

class CpclPrinter : public LabelPrinter {
public:
    // `labelWidth`: the labels' width until PAGE-WIDTH gives one.
    explicit CpclPrinter(int dpi = 203, int labelWidth = 0);
    ~CpclPrinter() override;
    CpclPrinter(CpclPrinter&&) noexcept;
    CpclPrinter& operator=(CpclPrinter&&) noexcept;

    void Feed(std::string_view bytes) override;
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
    std::unique_ptr<CpclState> state_;
};
