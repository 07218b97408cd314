// Log text beside the pictures as a picture source.
#include "run/text_source.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "run/run.h"
#include "run/run_services.h"
#include "run/saving.h"
#include "shell/shell.h"

namespace {

// The run's text kept for its .log: a day of a busy log fits.
constexpr std::size_t MaxLogBytes = 64 * 1024 * 1024;
constexpr std::size_t CaptionLineBytes = 80;

std::string Digits(int value, int width) {
    std::string text = std::to_string(value);
    return std::string(std::size_t(std::max(0, width - int(text.size()))), '0') + text;
}

// "14:25:01.123 " for a line that arrived at `arrivalMs` of the frame clock.
std::string TimeOf(std::int64_t arrivalMs) {
    using namespace std::chrono;
    const auto when = system_clock::now() - milliseconds(FrameClockMs() - arrivalMs);
    const LocalTime t = LocalTimeOf(when);
    return Digits(t.hour, 2) + ":" + Digits(t.minute, 2) + ":" + Digits(t.second, 2) + "." + Digits(t.millisecond, 3) +
           " ";
}

}  // namespace

TextSource::TextSource(Run& run)
    : PictureFileSource(run), pictureFiles_(CompressedFormat(RuleOf(run.settings.geometry.pixel))) {}

void TextSource::Tick(Run& run) {
    for (const TextLine& line : live.feed.TakeLines(FrameClockMs())) {
        const std::string shown = TimeOf(line.arrivalMs) + line.text + "\n";
        std::fwrite(shown.data(), 1, shown.size(), stdout);
        newest_ = line.text;
        if (!run.save.Saving()) continue;
        if (log_.size() + shown.size() <= MaxLogBytes) log_ += shown;
        else ++logDropped_;
    }
    std::fflush(stdout);
    if (!live.streaming) return;
    std::string caption = newest_.substr(0, CaptionLineBytes);
    run.caption.status = "  (" + NumberText(live.rate.PerSecond(FrameClockMs())) + " frames/s)" +
                         (caption.empty() ? "" : "  " + caption);
    ShowCaption(run, false);
}

void TextSource::Woken(Run& run) {
    if (pictureFiles_) return PictureFileSource::Woken(run);
    FrameSource::Woken(run);
}

std::string TextSource::Inspected(Run& run, const std::string& bytes, RasterPoint at) {
    if (pictureFiles_) return PictureFileSource::Inspected(run, bytes, at);
    return PictureSource::Inspected(run, bytes, at);
}

void TextSource::Ended(Run& run) {
    live.feed.EndLines();
    Tick(run);  // the lines still waiting, the last without its ending too
    if (!run.save.Saving() || log_.empty()) return;
    if (logDropped_ > 0) log_ += "(" + std::to_string(logDropped_) + " more lines not kept: the log's bound)\n";
    const CaptureResult saved = SaveTextLog(run.save.folder, log_, std::chrono::system_clock::now());
    if (!saved.Saved()) TellUser(saved.error);
}
