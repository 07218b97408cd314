// Live frames as a picture source.
#include "run/frame_source.h"

#include <chrono>
#include <utility>

#include "picture/picture.h"
#include "run/run.h"
#include "run/run_services.h"
#include "serial/port.h"
#include "shell/shell.h"

FrameSource::FrameSource(Run& run)
    : live(
          run.settings.frames,
          [](void* context) {
              const Output& out = static_cast<Run*>(context)->output;
              if (out.wake) out.wake(out.wakeContext);
          },
          &run) {}

// The live frame mode takes the open port's bytes as they arrive, also on a
// port that refused a setting (as bursts are still read from one).
void FrameSource::Started(Run& run) {
    if (!run.ports.PortIsOpen(run.SerialPort)) return;
    const ByteSink sink{[](void* feed, const std::uint8_t* bytes, std::size_t count) {
                            return static_cast<FrameFeed*>(feed)->Feed(bytes, count, FrameClockMs());
                        },
                        &live.feed,
                        [](void* feed) { return static_cast<const FrameFeed*>(feed)->Missing(); },
                        live.feed.LongestWait()};
    live.streaming = run.ports.StreamPort(run.SerialPort, sink);
    if (live.streaming) return;
    TellUser(run.settings.PortName + ": cannot take its bytes as they arrive (error " +
             NumberText(run.ports.LastPortError()) + ")");
    LosePort(run);
}

void FrameSource::Tick(Run& run) {
    if (!live.streaming) return;
    run.caption.status = "  (" + NumberText(run.settings.frames.bytes) + " bytes, " +
                         NumberText(live.rate.PerSecond(FrameClockMs())) + " frames/s)";
    ShowCaption(run, false);
}

// The newest complete frame, drawn in one step; its bytes become the
// received data, so that Ctrl+S saves them with the picture.
void FrameSource::Woken(Run& run) {
    std::optional<std::string> frame = live.feed.TakeNewest();
    if (!frame) return;
    run.ReceivedData = std::move(*frame);
    const Geometry geometry = GeometryFor(run, run.ReceivedData);
    if (!ShowAsDots(run, geometry))
        ShowPainting(run, RedrawWholePicture(run.ReceivedData, geometry, Spare(run)), ShowSteps::OneStep);
    const std::int64_t now = FrameClockMs();
    // The name's moment beside the run's: the painting of the saved picture
    // comes between them and the save.
    const auto when = std::chrono::system_clock::now();
    live.rate.Drawn(now);
    if (!run.save.Saving()) return;
    if (lastSavedMs && now - *lastSavedMs < 1000) return;
    lastSavedMs = now;
    SaveNewest(run, when);
}
