// The label printer as a picture source: slices fed at the window's pace,
// the label drawn once a slice, each label saved as it ends.
#include "run/label_source.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "printer/label_picture.h"
#include "run/run.h"
#include "run/run_services.h"
#include "serial/port.h"
#include "shell/shell.h"

void LabelSource::Opened(Run& run) {
    run.ports.HoldSender(run.SerialPort);
    labels.sourceFed = 0;
    labels.connectionEnds.clear();
}

void LabelSource::Lost(Run&) { labels.EndConnection(); }

void LabelSource::Noticed(const SourceNotice& notice) {
    if (notice.event == SourceEvent::ConnectionEnded) labels.connectionEnds.push_back({notice.at, notice.peer});
}

void LabelSource::NoticesTaken(Run&) { labels.EndConnections(); }

void LabelSource::Woken(Run& run) {
    if (!run.PortLost) Feed(run);
}

void LabelSource::Tell(std::vector<std::string> notices) {
    for (const std::string& notice : notices) TellUser(notice);
}

std::string LabelSource::Inspected(Run& run, const std::string&, RasterPoint at) {
    const PictureBands& picture = ShownPicture(run);
    if (at.x < 0 || at.y < 0 || at.x >= picture.width || at.y >= picture.height) return "  [no dot]";
    const std::shared_ptr<const PrintedLabel> label = run.stepped ? run.history.At(*run.stepped).label : labels.Shown();
    if (!label) return "  [no dot]";
    return LabelInspected(*label, geometry_, at.x, at.y);
}

// Each label printed since the last slice, once per copy, with the bytes
// that printed it.
void LabelSource::SaveLabels(Run& run) {
    std::vector<LabelRun::Printed> printed = labels.TakePrinted();
    if (!run.save.Saving()) return;
    for (const LabelRun::Printed& p : printed) {
        const Geometry& geometry = geometry_;
        const Picture picture = std::make_shared<const std::string>(LabelPicture(p.label, geometry));
        const std::int64_t rows = LabelPictureRows(p.label, geometry);
        const bool cut = rows < p.label.dots.Down();
        for (int copy = 0; copy < p.label.copies; ++copy) {
            const auto saved = SavePicture(run, run.save.folder, p.bytes, picture, cut ? "-cut" : "");
            if (saved && cut)
                TellUser("SAVE: a label of " + NumberText(p.label.dots.Down()) + " rows was saved cut to its first " +
                         NumberText(rows) + " rows (at most " + NumberText(LabelPictureBytes) +
                         " bytes of pixels a picture): " + *saved);
        }
    }
}

void LabelSource::Ended(Run& run) {
    std::vector<std::string> notices;
    labels.EndOfStream(notices);
    Tell(std::move(notices));
    SaveLabels(run);
}

// As the roll's slices (printer_slices.h): what waits is taken a read at a
// time until the slice's time has passed, then the label is drawn once.
void LabelSource::Feed(Run& run) {
    const PrinterSlices::Slice slice = slices_.Read(run, [&](std::string_view piece, std::size_t skipped) {
        TellNotices(run);
        Print(run, piece, skipped);
        return false;
    });
    if (slice.taken.empty()) return;
    run.ReceivedData = slice.taken;
    Show(run, slices_.Status(run));
    slices_.Ended(run, slice.drained);
    if (run.output.wake) run.output.wake(run.output.wakeContext);
}

void LabelSource::Print(Run&, std::string_view piece, std::size_t skipped) {
    std::vector<std::string> notices;
    labels.sourceFed += skipped;
    labels.Feed(piece.substr(skipped), notices);
    Tell(std::move(notices));
}

void LabelSource::Show(Run& run, const std::string& status) {
    const std::uint64_t skipped = labels.printer->Skipped();
    run.caption.status = status + (skipped ? ", " + NumberText(std::int64_t(skipped)) + " commands skipped" : "") +
                         (labels.printer->LabelOpen() ? ", label not ended" : "") + ")";
    run.caption.note.clear();
    ShowCaption(run);
    // A new label is shown from its top; the user scrolls down it.
    const std::uint64_t printed = labels.LabelsPrinted() + (labels.printer->LabelOpen() ? 1 : 0);
    if (printed != labelsShown_ && !run.stepped) {
        labelsShown_ = printed;
        run.view.followsEnd = false;
        run.view.top = 0;
    }
    ShowBands(run, labels.Picture(geometry_), ShowSteps::OneStep);
    SaveLabels(run);
}
