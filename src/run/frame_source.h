// Live frames (FRAME=n): the port's bytes go to the frame splitter as they
// arrive (live_frames.h); each wake draws the newest complete frame, in
// one step by the general drawing, whatever the layout (a printer's page
// too: each frame is a page of its own, drawn again from its bytes).
#pragma once

#include <cstdint>
#include <optional>

#include "run/live_frames.h"
#include "run/picture_source.h"

class FrameSource : public PictureSource {
public:
    explicit FrameSource(Run& run);

    // A port that will not stream is no source of frames: it is taken as
    // lost and looked for again.
    void Started(Run& run) override;
    void Lost(Run&) override { live.streaming = false; }
    bool Pumped() const override { return live.streaming; }

    // The frame rate into the caption, when it changed.
    void Tick(Run& run) override;
    // The newest complete frame, drawn; SAVE keeps at most one a second.
    void Woken(Run& run) override;

    Geometry DrawnIn(const Settings& settings) const override { return FrameGeometry(settings.geometry); }
    std::optional<std::string> Summary() const override { return FrameSummary(live.feed.CountsAtEnd()); }

    LiveFrames live;
    std::optional<std::int64_t> lastSavedMs;  // a stream of frames would fill a disk
};
