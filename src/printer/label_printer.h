// A label printer, whatever language it speaks: what the run, SAVE, the
// inspector and serialdots-render need of one. Each language (zpl.h, ...)
// is one class behind this face; MakeLabelPrinter (label_printers.h) is the
// one place where the layout picks it.
//
// A printer is one printer switched on for the run: it is fed bytes as they
// arrive (a command may be split anywhere between feeds), and each label it
// prints becomes one PrintedLabel, one dot a printer dot at its resolution.
// Its settings and stores carry on from label to label, across jobs and
// connections.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/geometry.h"
#include "printer/printed_label.h"

class LabelPrinter {
public:
    virtual ~LabelPrinter() = default;

    virtual void Feed(std::string_view bytes) = 0;
    // One sender's end: a command it cut ends here; a label it left open
    // stays open for the next (a job over several connections continues).
    virtual void EndOfConnection() = 0;
    // The stream's end: a label still open is printed as far as it got,
    // said to be incomplete.
    virtual void EndOfStream() = 0;

    // The labels ended since the last call, in order.
    virtual std::vector<PrintedLabel> TakeLabels() = 0;
    // The label being read now, drawn as far as it got (nothing when none is open).
    virtual bool LabelOpen() const = 0;
    virtual PrintedLabel OpenLabel() const = 0;

    // What the printer did on its own since the last call, one text each
    // ("printer: skipped ^ZZ at byte 12: unknown command (3 skipped so far)").
    virtual std::vector<std::string> TakeNotices() = 0;

    virtual std::uint64_t Skipped() const = 0;  // unknown or malformed commands so far
    virtual std::uint64_t Fed() const = 0;      // bytes fed so far
    virtual int Dpi() const = 0;
};
