// The label printer: a ZPL II command stream, read as a label printer reads
// it and drawn as the labels it prints (POS=ZPL).
//
// A ZplPrinter is one printer switched on for the run: it is fed bytes as
// they arrive (a command may be split anywhere between feeds), and each
// label from ^XA to ^XZ becomes one picture, one dot a printer dot at its
// resolution (203, 300 or 600 dpi). Its settings (^PW, ^LL, ^LH, ^LS, ^LT,
// ^PO, ^PM, ^LR, ^FW, ^CF, ^BY, ^CI), stored graphics (~DG, ^GF with ^XG /
// ^IM, deleted by ^ID) and stored formats (^DF, recalled by ^XF with ^FN
// fields) carry on from label to label, across jobs and connections, as do
// ^MU's units and ~DY's objects (graphics, PNGs, fonts by name). ^SN makes
// each copy of ^PQ a label of its own, its serial number advanced.
//
// The commands it draws are zpl_label.cpp's; fonts zpl_text.h's, graphics
// zpl_graphics.h's, barcodes zpl_codes.h's, the reader zpl_reader.h's.
// Commands that change nothing on the paper (^MM, ^MN, ^MT, ~SD, ^MD, ~JS,
// ^JU, ^PR, ...) are read and skipped quietly; a command it does not know,
// or one whose parameters it cannot use, is skipped to the next prefix,
// counted (Skipped(), and in its label) and said (TakeNotices). One drawn
// otherwise than it asks (a QR model 1 as model 2, a font by a name it has
// not in the scalable font) is said and counted in its notice.
//
// Bounds, whatever a job declares:
//   a label            ^PW at most 8192 dots, ^LL at most 32000
//   a field's drawing  at most 2^26 dots before it is turned and placed
//   a label's fields   at most 65536 things drawn, 2^28 dots of them
//   a command          zpl_reader.h: ZplCommandBytes
//   a graphic          zpl_graphics.h: ZplGraphicBytes
//   stored graphics    at most 256 of them, 2^27 dots together
//   stored formats     at most 64, 4 MiB of commands together
//   ^PQ copies         at most 1000 pictures a label (more are said)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "printer/label_printer.h"
#include "printer/zpl_types.h"

struct ZplState;

class ZplPrinter : public LabelPrinter {
public:
    // `labelWidth`: the labels' width until ^PW gives one (0: 4 inches).
    explicit ZplPrinter(int dpi = 203, int labelWidth = 0);
    ~ZplPrinter() override;
    ZplPrinter(ZplPrinter&&) noexcept;
    ZplPrinter& operator=(ZplPrinter&&) noexcept;

    void Feed(std::string_view bytes) override;
    // A label left open by one connection stays open for the next.
    void EndOfConnection() override;
    void EndOfStream() override;

    std::vector<PrintedLabel> TakeLabels() override;
    bool LabelOpen() const override;
    PrintedLabel OpenLabel() const override;
    // ("printer: skipped ^ZZ at byte 12: unknown command (3 skipped so far)")
    std::vector<std::string> TakeNotices() override;

    std::uint64_t Skipped() const override;
    std::uint64_t Fed() const override;
    int Dpi() const override;

private:
    std::unique_ptr<ZplState> state_;
};
