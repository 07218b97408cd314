// Each job drawn in its own language (auto_source.h).
#include "run/auto_source.h"

#include <algorithm>
#include <utility>

#include "run/label_source.h"
#include "run/roll_source.h"
#include "run/run.h"
#include "run/run_services.h"
#include "serial/port.h"
#include "shell/shell.h"
#include "printer/label_printers.h"

// A language's printer, behind the calls the job source makes of it: the
// label printer's source or the roll's, as the layout says.
struct AutoSource::Printer {
    virtual ~Printer() = default;
    Layout layout = Layout::EscPos;
    virtual PictureSource& Source() = 0;
    virtual void Print(Run& run, std::string_view bytes) = 0;
    virtual void EndJob(Run& run, const std::string& peer) = 0;
    virtual void Show(Run& run, const std::string& status) = 0;
    virtual void Save(Run& run) = 0;
};

namespace {

template <class S>
struct PrinterOver : AutoSource::Printer {
    explicit PrinterOver(const Geometry& geometry) : source(geometry) { layout = geometry.layout; }
    S source;
    PictureSource& Source() override { return source; }
    void Print(Run& run, std::string_view bytes) override { source.Print(run, bytes, 0); }
    void EndJob(Run& run, const std::string& peer) override { source.EndJob(run, peer); }
    void Show(Run& run, const std::string& status) override { source.Show(run, status); }
    void Save(Run& run) override { source.Save(run); }
};

}  // namespace

AutoSource::AutoSource(const Geometry& geometry) : geometry_(geometry) {}
AutoSource::~AutoSource() = default;

// The printer of a layout, made at its language's first job, in the
// geometry a job of it is drawn in (PrinterJobGeometry): any label layout's
// through the label printer's source (MakeLabelPrinter picks its language),
// the receipt roll's for ESC/POS; none for a layout without a source here.
AutoSource::Printer* AutoSource::PrinterOf(Run&, Layout layout) {
    for (const auto& printer : printers_)
        if (printer->layout == layout) return printer.get();
    const Geometry geometry = PrinterJobGeometry(layout, geometry_);
    if (IsLabelLayout(layout))
        printers_.push_back(std::make_unique<PrinterOver<LabelSource>>(geometry));
    else if (IsRollLayout(layout))
        printers_.push_back(std::make_unique<PrinterOver<RollSource>>(geometry));
    else
        return nullptr;
    return printers_.back().get();
}

AutoSource::Printer* AutoSource::LabelPrinterShown() const {
    for (const auto& printer : printers_)
        if (IsLabelLayout(printer->layout)) return printer.get();
    return nullptr;
}

void AutoSource::Opened(Run& run) {
    run.ports.HoldSender(run.SerialPort);
    sourceFed_ = 0;
    connectionEnds_.clear();
}

void AutoSource::Lost(Run& run) { EndJob(run, ""); }

void AutoSource::Noticed(const SourceNotice& notice) {
    if (notice.event == SourceEvent::ConnectionEnded) connectionEnds_.push_back({notice.at, notice.peer});
}

void AutoSource::NoticesTaken(Run& run) { EndJobsUpTo(run, sourceFed_); }

void AutoSource::Woken(Run& run) {
    if (!run.PortLost) Feed(run);
}

bool AutoSource::GrowsAtItsEnd() const { return shown_ && shown_->Source().GrowsAtItsEnd(); }

void AutoSource::Remembered(HistoryEntry& entry) const {
    if (shown_) shown_->Source().Remembered(entry);
}

// An older picture is a label's when its entry holds one, else the roll's.
std::string AutoSource::Inspected(Run& run, const std::string& bytes, RasterPoint at) {
    Printer* printer = shown_;
    if (run.stepped) {
        printer = nullptr;
        const bool label = run.history.At(*run.stepped).label != nullptr;
        for (const auto& p : printers_)
            if (IsLabelLayout(p->layout) == label) printer = p.get();
    }
    return printer ? printer->Source().Inspected(run, bytes, at) : "  [no dot]";
}

Picture AutoSource::ToSave(const PictureBands& drawn) const {
    return shown_ ? shown_->Source().ToSave(drawn) : PictureSource::ToSave(drawn);
}

void AutoSource::Ended(Run& run) {
    EndJob(run, "");
    for (const auto& printer : printers_) printer->Source().Ended(run);
}

std::string AutoSource::JobText(const Job& job) const {
    std::string text = ", job " + std::to_string(job.number) + ": ";
    if (!job.verdict) return text + "its language not told yet";
    if (job.verdict->state == LanguageVerdict::State::Unknown) return text + "not a printer language, not drawn";
    text += LanguageName(job.verdict->language);
    return job.printer ? text : text + ", not drawn";
}

// The job's language is told: its printer takes the bytes held, or the
// job is not drawn.
void AutoSource::Decide(Run& run, LanguageVerdict verdict) {
    job_->verdict = verdict;
    if (verdict.state != LanguageVerdict::State::Known) return;
    const std::optional<Layout> layout = LayoutOfLanguage(verdict.language);
    if (!layout) return;
    job_->printer = PrinterOf(run, *layout);
    if (!job_->printer) return;
    job_->printer->Print(run, job_->first);
    touched_.push_back(job_->printer);
    job_->first.clear();
}

void AutoSource::JobBytes(Run& run, std::string_view bytes) {
    if (bytes.empty()) return;
    if (!job_) {
        job_ = Job{};
        job_->number = ++jobs_;
    }
    job_->bytes += bytes.size();
    if (!job_->verdict) {
        job_->first.append(bytes);
        const LanguageVerdict verdict = DetectLanguage(job_->first, false);
        if (verdict.state != LanguageVerdict::State::NeedMore) Decide(run, verdict);
        // A job not drawn keeps its first bytes only, for its notice.
        if (job_->verdict && !job_->printer) job_->first.resize(std::min<std::size_t>(job_->first.size(), 16));
        return;
    }
    if (!job_->printer) return;
    job_->printer->Print(run, bytes);
    touched_.push_back(job_->printer);
}

// A job's connection ended (`peer`; empty: the source went away or the
// run ends): its language is told with what came, its printer ends the
// command it cut, and a job not drawn is said.
void AutoSource::EndJob(Run& run, const std::string& peer) {
    if (!job_) return;
    if (!job_->verdict) {
        if (BlankJob(job_->first)) {
            // Nothing to print: no job.
            job_.reset();
            --jobs_;
            return;
        }
        Decide(run, DetectLanguage(job_->first, true));
    }
    const std::string who =
        run.settings.PortName + ": job " + std::to_string(job_->number) + (peer.empty() ? "" : " from " + peer);
    const std::string size = ", its " + std::to_string(job_->bytes) + " bytes not drawn";
    if (job_->printer) {
        job_->printer->EndJob(run, peer);
    } else if (job_->verdict->state == LanguageVerdict::State::Unknown) {
        TellUser(who + ": not a printer language serialdots knows (first bytes: " + FirstBytesText(job_->first) + ")" +
                 size);
    } else {
        TellUser(who + ": " + LanguageName(job_->verdict->language) + ", which this build does not draw" + size);
    }
    endedJob_ = JobText(*job_);
    job_.reset();
}

void AutoSource::EndJobsUpTo(Run& run, std::uint64_t at) {
    for (; !connectionEnds_.empty() && connectionEnds_.front().at <= at; connectionEnds_.pop_front())
        EndJob(run, connectionEnds_.front().peer);
}

// The source's next bytes to their jobs, each job ending where its
// connection ended; the first `skipped` are SKIP's.
void AutoSource::Take(Run& run, std::string_view piece, std::size_t skipped) {
    const std::uint64_t first = sourceFed_;
    sourceFed_ += piece.size();
    EndJobsUpTo(run, first);
    std::size_t from = std::min(skipped, piece.size());
    while (!connectionEnds_.empty() && connectionEnds_.front().at <= sourceFed_) {
        const std::size_t to = std::max(from, std::size_t(connectionEnds_.front().at - first));
        JobBytes(run, piece.substr(from, to - from));
        from = to;
        EndJobsUpTo(run, first + to);
    }
    JobBytes(run, piece.substr(from));
}

// As the printers' own sources, a slice at a time (printer_slices.h); the
// printer of the job now shows its picture, with the job's language in the
// caption, and every printer fed in the slice saves what it printed.
void AutoSource::Feed(Run& run) {
    touched_.clear();
    const PrinterSlices::Slice slice = slices_.Read(run, [&](std::string_view piece, std::size_t skipped) {
        TellNotices(run);
        Take(run, piece, skipped);
        return false;
    });
    if (slice.taken.empty()) return;
    run.ReceivedData = slice.taken;
    const std::string status = slices_.Status(run) + (job_ ? JobText(*job_) : endedJob_);
    Printer* now = job_ && job_->printer ? job_->printer : (touched_.empty() ? nullptr : touched_.back());
    for (Printer* printer : touched_)
        if (printer != now) printer->Save(run);
    if (now) {
        // A roll after a label is followed to its newest rows again.
        if (std::exchange(shown_, now) != now && now->Source().GrowsAtItsEnd() && !run.stepped) run.view.followsEnd = true;
        now->Show(run, status);
    } else {
        run.caption.status = status + ")";
        run.caption.note.clear();
        ShowCaption(run);
    }
    slices_.Ended(run, slice.drained);
    if (run.output.wake) run.output.wake(run.output.wakeContext);
}
