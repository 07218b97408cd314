// The live frame mode at run time (FRAME=n; the rule itself is frames.h).
//
// With FRAME given, the receive cycle does not take bursts. Instead:
//   1. the port hands every read, as it arrives, to a FrameFeed, which stamps
//      it with the time and cuts it into frames (on POSIX on the port's
//      reader thread; on Windows on the window's thread, each time the
//      message loop finds its queue empty);
//   2. a completed frame wakes the window (WakeWindow, shell.h), which then
//      draws the newest complete frame in one step; frames that completed
//      while it was drawing are skipped, so the picture is never more than
//      one frame late; when frames stop, the last one stays;
//   3. on each poll tick the caption shows the base text and
//      "  (n bytes, F frames/s)", F being the frames drawn in the last second.
//
// Saving frames (SAVE=DIR): a stream of frames would fill a disk, so this
// mode saves at most one frame a second. DrawNewestFrame is the one place a
// frame is drawn; it hands the frame back, and the handler saves it behind a
// once-a-second gate on FrameClockMs().
//
// A frame is drawn as a burst of its n bytes would be in the geometry
// (SKIP drops the first bytes of each frame), but always in one step: the
// window never shows the blank surface between two frames.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "run/frames.h"
#include "shell/messages.h"
#include "display/geometry.h"

// The splitter behind a lock, fed from any thread. `wake` is called on the
// feeding thread when a frame completes and no complete frame was waiting
// before, so a window that takes each frame it is woken for gets exactly one
// wake per frame it can draw, and none is lost.
class FrameFeed {
public:
    using Wake = void (*)(void* context);
    FrameFeed(FrameRule rule, Wake wake, void* context);

    void Feed(const std::uint8_t* bytes, std::size_t count, std::int64_t arrivalMs);
    std::optional<std::string> TakeNewest();
    FrameCounts Counts() const;

private:
    mutable std::mutex lock_;
    FrameSplitter splitter_;
    bool waiting_ = false;  // a complete frame is waiting to be taken
    Wake wake_;
    void* context_;
};

// Frames drawn in the last second, from the times they were drawn.
class FrameRate {
public:
    void Drawn(std::int64_t ms);
    int PerSecond(std::int64_t nowMs);

private:
    std::deque<std::int64_t> times_;
};

// Milliseconds of a clock that only counts up, shared by the feed and the rate.
std::int64_t FrameClockMs();

// One run of the mode: the feed the port fills, the geometry frames are
// drawn in, the rate and the caption last written.
struct LiveFrames {
    LiveFrames(WindowHandle window, const FrameRule& rule, const Geometry& geometry);

    WindowHandle window;
    std::int64_t frameBytes;
    Geometry geometry;  // the general drawing: one step per frame
    FrameFeed feed;
    FrameRate rate;
    std::string caption;
};

// Starts the mode on an open port: its bytes go to the feed from now on.
std::unique_ptr<LiveFrames> StartLiveFrames(WindowHandle window, std::int32_t port, const FrameRule& rule,
                                            const Geometry& geometry);

// WM_FRAMEREADY: draws the newest complete frame, if one is waiting, and
// gives back its bytes.
std::optional<std::string> DrawNewestFrame(LiveFrames& live);

// WM_ENTERIDLE: hands the feed what the port has received (on POSIX the
// reader thread already has, and this does nothing).
void PumpLiveFrames(std::int32_t port);

// The poll tick: the caption with the frame rate, written when it changed.
void ShowFrameRate(LiveFrames& live, const std::string& captionBase);

// "12 frames drawn, 3 skipped for newer ones, 1 cut short", for the end of a run.
std::string FrameSummary(const FrameCounts& counts);
