// Picture files as a picture source.
#include "run/picture_file_source.h"

#include <utility>

#include "picture/picture.h"
#include "run/run.h"
#include "run/run_services.h"

void PictureFileSource::Tick(Run& run) {
    if (!live.streaming) return;
    run.caption.status = "  (" + NumberText(std::int64_t(run.ReceivedData.size())) + " bytes, " +
                         NumberText(live.rate.PerSecond(FrameClockMs())) + " frames/s)";
    ShowCaption(run, false);
}

void PictureFileSource::Woken(Run& run) {
    std::optional<std::string> frame = live.feed.TakeNewest();
    if (!frame) return;
    std::string why;
    std::optional<Painting> painting =
        RedrawCompressedPicture(*frame, GeometryFor(run, *frame), Spare(run), why);
    if (!painting) return live.feed.DidNotDecode();
    run.ReceivedData = std::move(*frame);
    shownPlace_ = live.feed.TakenPlace();
    ShowPainting(run, std::move(*painting), ShowSteps::OneStep);
    const std::int64_t now = FrameClockMs();
    live.rate.Drawn(now);
    if (!run.save.Saving()) return;
    if (lastSavedMs && now - *lastSavedMs < 1000) return;
    lastSavedMs = now;
    SaveNewest(run);
}

std::string PictureFileSource::Inspected(Run& run, const std::string& bytes, RasterPoint) {
    const std::string kind(RuleOf(run.settings.geometry.pixel).name);
    const std::string size = NumberText(std::int64_t(bytes.size())) + " bytes";
    // An older picture stepped back to is named by its size alone.
    if (bytes != run.ReceivedData || shownPlace_.number == 0) return "  [a " + kind + " frame of " + size + "]";
    return "  [" + kind + " frame " + NumberText(std::int64_t(shownPlace_.number)) + ", at byte " +
           NumberText(std::int64_t(shownPlace_.offset)) + " of the stream, " + size + "]";
}
