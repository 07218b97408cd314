// The labels' bookkeeping, the same for every line label printer.
#include "printer/line_printer.h"

#include <algorithm>

namespace {
constexpr std::int64_t PendingDots = std::int64_t(1) << 30;
}

LinePrinter::LinePrinter(int dpi, bool immediateCommands, std::string printName)
    : dpi_(dpi),
      reader_([this](const LineCommand& c) { Command(c); },
              [this](std::string_view head, char at) { return BinaryLength(head, at); }, immediateCommands),
      printName_(std::move(printName)) {}

void LinePrinter::Feed(std::string_view bytes) {
    const std::uint64_t refused = reader_.Refused();
    reader_.Feed(bytes);
    fed_ += bytes.size();
    if (reader_.Refused() > refused)
        Notice("printer: refused " + std::to_string(reader_.Refused() - refused) + " line(s) longer than the " +
               std::to_string(LineCommandBytes) + " bytes the printer holds, skipped to the next line (" +
               std::to_string(Skipped()) + " skipped so far)");
}

void LinePrinter::EndOfConnection() { reader_.End(); }

void LinePrinter::EndOfStream() {
    reader_.End();
    if (!open_) return;
    PrintedLabel label = OpenLabel();
    Notice("printer: the label from byte " + std::to_string(from_) + " had no " + printName_ +
           ": printed as far as it got");
    open_ = false;
    Printed(std::move(label));
}

std::vector<PrintedLabel> LinePrinter::TakeLabels() {
    std::vector<PrintedLabel> out = std::move(done_);
    done_.clear();
    pendingDots_ = 0;
    return out;
}

PrintedLabel LinePrinter::OpenLabel() const {
    if (!open_) return {};
    PrintedLabel label = canvas_.Paint(LabelWidth(), LabelHeight(), LabelTurned(), LabelMirrored());
    label.from = from_;
    label.to = fed_;
    label.skipped = labelSkipped_;
    label.complete = false;
    return label;
}

std::vector<std::string> LinePrinter::TakeNotices() {
    return notices_.Take();
}

void LinePrinter::Open(std::uint64_t from) {
    if (open_) return;
    open_ = true;
    from_ = from;
    labelSkipped_ = 0;
}

void LinePrinter::ClearLabel(const LineCommand& command) {
    canvas_.Clear();
    if (open_ && from_ < command.offset) {
        // A label cleared before its print is not printed; what stood in it stays skipped.
        open_ = false;
    }
    Open(command.offset);
}

void LinePrinter::Draw(CanvasThing thing, const LineCommand& command, std::string_view name) {
    Open(command.offset);
    thing.command = std::string(name);
    thing.offset = command.offset;
    std::string why;
    if (!canvas_.Add(std::move(thing), why)) Skip(command, name, why);
}

void LinePrinter::PrintLabel(long long copies, const LineCommand& command, std::string_view name) {
    if (copies > LineMaxCopies) {
        Notice("printer: " + std::string(name) + " at byte " + std::to_string(command.offset) + " asks for " +
               std::to_string(copies) + " copies: " + std::to_string(LineMaxCopies) +
               " are made, the most a label gives");
        copies = LineMaxCopies;
    }
    Open(command.offset);
    PrintedLabel label = canvas_.Paint(LabelWidth(), LabelHeight(), LabelTurned(), LabelMirrored());
    label.from = from_;
    label.to = reader_.Offset();  // past the print command's line end
    label.skipped = labelSkipped_;
    label.copies = int(std::max(copies, 1LL));
    open_ = false;
    Printed(std::move(label));
}

void LinePrinter::Printed(PrintedLabel label) {
    const std::int64_t dots = label.dots.Across() * label.dots.Down();
    if (pendingDots_ + dots > PendingDots) {
        Notice("printer: the label from byte " + std::to_string(label.from) +
               " was dropped: the labels not yet shown hold " + std::to_string(PendingDots) + " dots");
        return;
    }
    pendingDots_ += dots;
    done_.push_back(std::move(label));
}

void LinePrinter::Skip(const LineCommand& command, std::string_view name, const std::string& why) {
    ++skipped_;
    if (open_) ++labelSkipped_;
    // A name from a malformed line may hold any byte: only printable ones are said.
    std::string said;
    for (const char c : name) said += c >= 0x20 && c < 0x7F ? c : '?';
    Notice("printer: skipped " + said + " at byte " + std::to_string(command.offset) + ": " + why + " (" +
           std::to_string(skipped_) + " skipped so far)");
}

void LinePrinter::Notice(std::string text) {
    notices_.Say(std::move(text));
}
