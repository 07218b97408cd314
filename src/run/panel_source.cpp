// A display panel as a picture source.
#include "run/panel_source.h"

#include <cstdio>
#include <utility>

#include "display/pixel_buffer.h"
#include "panel/panel_picture.h"
#include "run/run.h"
#include "run/run_services.h"
#include "serial/port.h"
#include "shell/shell.h"

namespace {

PanelOptions OptionsOf(const PanelWords& w) { return PanelOptions{w.width, w.height, w.xoff, w.yoff, w.rotate}; }

}  // namespace

PanelSource::PanelSource(Run& run)
    : feed(*FindPanel(run.settings.panel.name), OptionsOf(run.settings.panel), run.settings.frames.gapMs,
           [](void* context) {
               const Output& out = static_cast<Run*>(context)->output;
               if (out.wake) out.wake(out.wakeContext);
           },
           &run) {}

// The packets are read as they come, also on a port that refused a setting.
void PanelSource::Started(Run& run) {
    if (!run.ports.PortIsOpen(run.SerialPort)) return;
    ByteSink sink{[](void* panel, const std::uint8_t* bytes, std::size_t count) {
                      return static_cast<PanelFeed*>(panel)->Feed(bytes, count, FrameClockMs());
                  },
                  &feed};
    sink.timed = [](void* panel, SourceTime time) { static_cast<PanelFeed*>(panel)->Timed(time); };
    streaming = run.ports.StreamPort(run.SerialPort, sink);
    if (streaming) return;
    TellUser(run.settings.PortName + ": cannot take its bytes as they arrive (error " + NumberText(run.ports.LastPortError()) +
             ")");
    LosePort(run);
}

// What the stream did that it should not, said once on stderr and in the
// caption; then the bytes read and the updates drawn in the last second.
void PanelSource::Tick(Run& run) {
    for (const std::string& notice : feed.TakeNotices()) {
        TellUser(run.settings.PortName + ": " + notice);
        run.caption.note = "  (" + notice.substr(0, notice.find(':')) + ")";
    }
    if (std::string unknown = feed.UnknownText(); unknown != unknownTold) {
        TellUser("PANEL=" + run.settings.panel.name + ": " + unknown);
        unknownTold = std::move(unknown);
    }
    feed.Settle(FrameClockMs());
    const auto last = feed.LastArrivalMs();
    if (unsavedUpdate && last && FrameClockMs() - *last >= run.settings.frames.gapMs) SaveBurst(run);
    if (!streaming) return;
    const auto time = feed.NewestTimeNs();
    run.caption.status = "  (" + NumberText(std::int64_t(feed.Bytes())) + " bytes, " +
                         NumberText(rate.PerSecond(FrameClockMs())) + " updates/s" +
                         (time ? ", capture " + CaptureTimeText(*time) : "") + ")";
    ShowCaption(run, false);
}

// The bytes since the last state drawn become the received data, so that
// Ctrl+S saves them with the picture; SAVE gathers them for the burst.
// From a capture every update kept since the last wake is drawn in turn, so
// that each is an entry of the history with its capture time.
void PanelSource::Woken(Run& run) {
    for (PanelFeed::Update& update : feed.TakeAll()) {
        run.ReceivedData = std::move(update.bytes);
        rememberedNote = update.timeNs ? ", capture " + CaptureTimeText(*update.timeNs) : "";
        ShowPainting(run,
                     RedrawPanelPicture(update.picture, run.settings.geometry.scale, SurfaceWidth, SurfaceHeight,
                                        Spare(run)),
                     ShowSteps::OneStep);
        rate.Drawn(FrameClockMs());
        ++drawn;
        if (!run.save.Saving()) continue;
        unsaved += run.ReceivedData;
        if (unsaved.size() > 2 * PanelFeed::MaxUpdateBytes)
            unsaved.erase(0, unsaved.size() - PanelFeed::MaxUpdateBytes);
        unsavedUpdate = true;
    }
}

// A burst: the newest picture and every packet since the last burst saved.
void PanelSource::SaveBurst(Run& run) {
    SavePicture(run, run.save.folder, unsaved, ToSave(NewestPicture(run)));
    unsaved.clear();
    unsavedUpdate = false;
}

void PanelSource::Ended(Run& run) {
    feed.Settle(FrameClockMs(), true);
    Woken(run);
    if (unsavedUpdate) SaveBurst(run);
}

// The data byte that last wrote the pixel and its command, as the panel
// holds it now; an older picture's pixels may have been written over since.
// A command the controller did not know may be why a pixel is not what the
// driver meant: how many came and the newest, wherever the pointer is.
std::string PanelSource::Inspected(Run& run, const std::string&, RasterPoint at) {
    if (run.stepped) return "  [an older update: who wrote its pixels is kept for the newest only]";
    const std::string unknown = feed.UnknownNote();
    const std::string after = unknown.empty() ? "" : "  " + unknown;
    const std::int32_t scale =
        PanelScale(feed.Width(), feed.Height(), run.settings.geometry.scale, SurfaceWidth, SurfaceHeight);
    if (at.x < 0 || at.y < 0 || at.x >= feed.Width() * scale || at.y >= feed.Height() * scale)
        return "  [no pixel]" + after;
    const PanelWriter writer = feed.WriterAt(at.x / scale, at.y / scale);
    std::string said = PanelWriterText(writer);
    // From a capture: when the byte was on the wires, as the bus burst that carried it.
    if (writer.written)
        if (const auto time = feed.TimeOfByte(writer.byte)) {
            said.pop_back();
            said += time->firstNs == time->lastNs
                        ? ", capture " + CaptureTimeText(time->lastNs) + "]"
                        : ", in the capture's burst of " + CaptureTimeText(time->firstNs) + " to " +
                              CaptureTimeText(time->lastNs) + "]";
        }
    return "  " + said + after;
}

// The capture's last line counts the panel's updates too.
std::string PanelSource::NoticeWords(const SourceNotice& notice) const {
    if (notice.event != SourceEvent::CaptureEnded) return {};
    return "; " + std::to_string(feed.Updates()) + " panel updates";
}

std::string PanelSource::CaptureTimeText(std::int64_t ns) {
    char text[40];
    const std::int64_t us = (ns + 500) / 1000;
    std::snprintf(text, sizeof text, "%lld.%06lld s", static_cast<long long>(us / 1000000),
                  static_cast<long long>(us % 1000000));
    return text;
}

std::optional<std::string> PanelSource::Summary() const {
    return std::to_string(feed.Bytes()) + " bytes read, " + std::to_string(drawn) + " updates drawn";
}
