// The printer's roll as a picture source: slices fed at the window's pace,
// the roll drawn once a slice, receipts saved as they are cut.
#include "run/roll_source.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "run/run.h"
#include "run/run_services.h"
#include "serial/port.h"
#include "shell/shell.h"

void RollSource::Opened(Run& run) {
    run.ports.HoldSender(run.SerialPort);
    // The places where connections end are counted in this source's bytes.
    roll.sourceFed = 0;
    roll.connectionEnds.clear();
}

void RollSource::Lost(Run& run) {
    if (EndConnection(run, "")) Redraw(run);
}

void RollSource::Noticed(const SourceNotice& notice) {
    if (notice.event == SourceEvent::ConnectionEnded) roll.connectionEnds.push_back({notice.at, notice.peer});
}

void RollSource::NoticesTaken(Run& run) {
    if (EndConnectionsUpTo(run, roll.sourceFed)) Redraw(run);
}

void RollSource::Woken(Run& run) {
    if (!run.PortLost) Feed(run);
}

void RollSource::Remembered(HistoryEntry& entry) const {
    entry.rollTop = roll.picture.top;
    entry.rollSettled = roll.picture.settled;
}

Picture RollSource::ToSave(const PictureBands& drawn) const { return UntouchedView(drawn); }

// What drew the dot at pixel `at` of the picture shown, as the printer
// recorded it. An older picture's rows are the printer's rows now only
// where they were settled then and are still kept; elsewhere its dots are
// named by no byte.
std::string RollSource::Inspected(Run& run, const std::string&, RasterPoint at) {
    const PictureBands& picture = ShownPicture(run);
    if (at.x < 0 || at.y < 0 || at.x >= picture.width || at.y >= picture.height) return "  [no dot]";
    const EscPosPrinter& printer = roll.printer;
    std::int64_t top = roll.picture.top, settled = printer.Height();
    if (run.stepped) {
        top = run.history.At(*run.stepped).rollTop;
        settled = run.history.At(*run.stepped).rollSettled;
    }
    const auto found = DotOnRollPicture(printer, geometry_, top, settled, at.x, at.y);
    if (!found) return ShowsDot(picture, at) ? "  [dot, byte not known]" : "  [no dot]";
    const EscPosDotSource source = *found;
    // Where the language names what drew the dot (Star), the name comes first.
    const std::string named = source.command ? std::string(source.command) + ": " : std::string();
    switch (source.kind) {
        case EscPosDotSource::Kind::NoDot: return "  [no dot]";
        case EscPosDotSource::Kind::Unknown: return "  [dot, byte not known]";
        case EscPosDotSource::Kind::Byte:
            return "  [" + named + InspectedText(printer.Stream(), {source.offset, 0, 1, 8}, printer.StreamStart()) + "]";
        case EscPosDotSource::Kind::Bit: break;
    }
    return "  [" + named + InspectedText(printer.Stream(), {source.offset, source.bit}, printer.StreamStart()) + "]";
}

// One receipt as the PNG of its whole length and the bytes that printed it.
// A receipt taller than PrinterRoll::ReceiptBytes of pixels (a feed-heavy
// or hostile job) is saved as its first rows, marked "-cut" in its name and
// said; rows the printer no longer holds are never saved as blank paper.
void RollSource::SaveReceipt(Run& run, const EscPosReceipt& receipt) {
    EscPosReceiptPicture drawn = roll.SavedPicture(receipt, geometry_);
    const std::int64_t rows = receipt.bottom - receipt.top;
    if (drawn.pixels.empty()) {
        TellUser("SAVE: a receipt of " + NumberText(rows) + " rows is not saved: the printer no longer holds its rows");
        return;
    }
    const Picture picture = std::make_shared<const std::string>(std::move(drawn.pixels));
    const auto saved = SavePicture(run, run.save.folder, roll.ReceiptStream(receipt), picture, drawn.cut ? "-cut" : "");
    if (saved && receipt.from < roll.printer.StreamStart())
        TellUser("SAVE: a receipt of " + NumberText(std::int64_t(receipt.to - receipt.from)) + " bytes was saved with its newest " +
                 NumberText(std::int64_t(receipt.to - std::min<std::uint64_t>(receipt.to, roll.printer.StreamStart()))) +
                 " bytes, the most the printer holds: " + *saved);
    if (drawn.cut && saved)
        TellUser("SAVE: a receipt of " + NumberText(rows) + " rows was saved cut to rows " + NumberText(drawn.first) +
                 " to " + NumberText(drawn.first + drawn.rows) + " (at most " + NumberText(drawn.mostRows) +
                 " rows a picture): " + *saved);
}

// The receipts cut since the last burst; at the end of the run also the
// one still printing, when any byte went to it.
void RollSource::SaveReceipts(Run& run, bool end) {
    if (!run.save.Saving()) return;
    for (const EscPosReceipt& receipt : roll.ReceiptsToSave(end)) SaveReceipt(run, receipt);
}

// A connection ended (`peer`; empty: the source went away): a command it
// left cut is printed as far as its bytes go, and the next byte starts
// afresh. Answers whether the printer had a command waiting.
bool RollSource::EndConnection(Run& run, const std::string& peer) {
    EscPosPrinter& printer = roll.printer;
    const std::size_t cut = printer.EndOfConnection();
    if (cut == 0) return false;
    const std::string who = peer.empty() ? "the source went away" : "the connection from " + peer + " ended";
    TellUser(run.settings.PortName + ": " + who + " inside a command: its " + NumberText(std::int64_t(cut)) +
             " bytes from byte " + NumberText(std::int64_t(printer.StreamStart() + printer.Stream().size() - cut)) +
             " printed as far as they go, the rest is missing");
    return true;
}

// Ends the connections that ended at or before the source's byte `at`;
// answers whether one cut a command.
bool RollSource::EndConnectionsUpTo(Run& run, std::uint64_t at) {
    bool cut = false;
    auto& ends = roll.connectionEnds;
    for (; !ends.empty() && ends.front().at <= at; ends.pop_front()) cut = EndConnection(run, ends.front().peer) || cut;
    return cut;
}

// The source's next bytes to the printer, up to and after each place where
// a connection ended; the first `skip` of them are not printed (SKIP).
void RollSource::FeedRoll(Run& run, std::string_view bytes, std::size_t skip) {
    const std::uint64_t first = roll.sourceFed;
    roll.sourceFed += bytes.size();
    EndConnectionsUpTo(run, first);
    std::size_t from = std::min(skip, bytes.size());
    while (!roll.connectionEnds.empty() && roll.connectionEnds.front().at <= roll.sourceFed) {
        const std::size_t to = std::max(from, std::size_t(roll.connectionEnds.front().at - first));
        roll.printer.Feed(bytes.substr(from, to - from));
        for (const std::string& notice : roll.printer.TakeNotices()) TellUser(notice);
        from = to;
        EndConnectionsUpTo(run, first + to);
    }
    roll.printer.Feed(bytes.substr(from));
    for (const std::string& notice : roll.printer.TakeNotices()) TellUser(notice);
}

// The roll's picture after the printer was fed: painted again where the
// bytes changed it. Rows that go from the picture's top leave a view the
// user scrolled on what it showed.
PictureBands RollSource::Draw(Run& run) {
    const Geometry& geometry = geometry_;
    const std::int64_t top = roll.picture.top;
    roll.PaintPicture(geometry);
    if (!run.view.followsEnd && !run.stepped) run.view.top -= (roll.picture.top - top) * CellOf(geometry).pitchY;
    return roll.picture.picture;
}

// The printer's roll again after it changed outside a burst.
void RollSource::Redraw(Run& run) {
    roll.PaintPicture(geometry_);
    run.newestDots.reset();
    run.picture = roll.picture.picture;
    if (!run.stepped) ShowOnScreen(run, ShowSteps::OneStep);
    SaveReceipts(run, false);
}

// A printer's stream is fed as it comes, in slices (printer_slices.h); with
// SAVE a slice also stops where a receipt is cut, since saving one costs as
// much as printing many. The caption counts the burst's bytes drawn so far.
void RollSource::Feed(Run& run) {
    const PrinterSlices::Slice slice = slices_.Read(run, [&](std::string_view piece, std::size_t skipped) {
        // Every connection that ended before these bytes came is known once
        // they are read: its end is placed before the next connection's.
        TellNotices(run);
        FeedRoll(run, piece, skipped);
        return run.save.Saving() && roll.printer.CutReceipts().size() > roll.receiptsSaved;
    });
    if (slice.taken.empty()) return;
    run.ReceivedData = slice.taken;
    Show(run, slices_.Status(run));
    slices_.Ended(run, slice.drained);
    if (run.output.wake) run.output.wake(run.output.wakeContext);
}

void RollSource::Show(Run& run, const std::string& status) {
    run.caption.status = status + ")";
    run.caption.note.clear();
    ShowCaption(run);
    ShowBands(run, Draw(run), ShowSteps::OneStep);
    SaveReceipts(run, false);
    // Old receipts' rows let go by the roll's rule.
    roll.LetGoOfOldRows(geometry_, run.save.Saving());
}
