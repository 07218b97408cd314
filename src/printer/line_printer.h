// What the line label printers (EPL2 in epl.h, TSPL in tspl.h) share behind
// LabelPrinter: the line reader, the image buffer, the labels printed and
// the notices. Each language reads its own commands (Command) and says
// which of them carry binary data (BinaryLength).
//
// A label opens with the command that clears the buffer (EPL N, TSPL CLS)
// or with the first thing drawn after a print, and is printed by the print
// command (EPL P, TSPL PRINT) with its copies. The buffer stays after a
// print, as on the printer: drawing again without clearing it adds to it.
//
// Bounds: a line and its data as line_reader.h says; the buffer as
// label_canvas.h; copies at most LineMaxCopies pictures a label (more are
// said); the labels printed and not yet taken at most 2^30 dots (more are
// dropped and said); at most 40 notices between takes (the rest counted).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "printer/label_canvas.h"
#include "printer/label_notices.h"
#include "printer/label_printer.h"
#include "printer/line_reader.h"

inline constexpr long long LineMaxCopies = 1000;

class LinePrinter : public LabelPrinter {
public:
    void Feed(std::string_view bytes) override;
    void EndOfConnection() override;
    void EndOfStream() override;

    std::vector<PrintedLabel> TakeLabels() override;
    bool LabelOpen() const override { return open_; }
    PrintedLabel OpenLabel() const override;
    std::vector<std::string> TakeNotices() override;

    std::uint64_t Skipped() const override { return skipped_ + reader_.Refused(); }
    std::uint64_t Fed() const override { return fed_; }
    int Dpi() const override { return dpi_; }

protected:
    // `printName`: the print command, as the notice of a label left open names it.
    LinePrinter(int dpi, bool immediateCommands, std::string printName);

    virtual void Command(const LineCommand& command) = 0;
    virtual std::uint64_t BinaryLength(std::string_view head, char at) = 0;
    // The label's size and direction as the job has set them by now.
    virtual std::int64_t LabelWidth() const = 0;
    virtual std::int64_t LabelHeight() const = 0;
    virtual bool LabelTurned() const = 0;
    virtual bool LabelMirrored() const { return false; }

    // The buffer cleared: a new label starts at this command.
    void ClearLabel(const LineCommand& command);
    // A thing drawn (skipped, and said, when the buffer is full).
    void Draw(CanvasThing thing, const LineCommand& command, std::string_view name);
    // The label printed `copies` times (1 to LineMaxCopies; more are said).
    void PrintLabel(long long copies, const LineCommand& command, std::string_view name);
    // Counted and said: "printer: skipped TEXT at byte 12: why (3 skipped so far)".
    void Skip(const LineCommand& command, std::string_view name, const std::string& why);
    void Notice(std::string text);

    int dpi_;

private:
    void Open(std::uint64_t from);
    void Printed(PrintedLabel label);

    LineReader reader_;
    std::string printName_;
    LabelCanvas canvas_;
    bool open_ = false;
    std::uint64_t from_ = 0, labelSkipped_ = 0;
    std::vector<PrintedLabel> done_;
    std::int64_t pendingDots_ = 0;
    LabelNotices notices_;
    std::uint64_t skipped_ = 0, fed_ = 0;
};
