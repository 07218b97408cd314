// The live frame mode at run time (FRAME=n; the rule itself is frames.h).
//
// With FRAME given, the receive cycle does not take bursts. Instead:
//   1. the port hands every read, as it arrives, to a FrameFeed, which stamps
//      it with the time and cuts it into frames (on POSIX on the port's
//      reader thread; on Windows on the window's thread, each time the
//      message loop finds its queue empty);
//   2. a completed frame wakes the output (the window, or the headless
//      loop), which hands the run WM_FRAMEREADY at the screen's pace; the run
//      then draws the newest complete frame in one step, and frames that
//      completed meanwhile are skipped, so the picture is never more than
//      one frame late; when frames stop, the last one stays;
//   3. on each poll tick the caption shows "  (n bytes, F frames/s)", F
//      being the frames drawn in the last second.
//
//   FrameFeed       the splitter behind a lock, fed from the port's thread; wakes once a frame
//   FrameRate       frames drawn in the last second, for the caption
//   FrameClockMs    the clock the feed and the rate share
//   LiveFrames      the mode's state for the whole run (FrameSource holds it)
//   FrameSummary    the frame counts' line for the end of a run
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "run/frames.h"
#include "words/settings.h"

// The splitter behind a lock, fed from any thread. `wake` is called on the
// feeding thread when a frame completes and no complete frame was waiting
// before, so whoever takes each frame it is woken for gets exactly one wake
// per frame it can draw, and none is lost.
class FrameFeed {
public:
    using Wake = void (*)(void* context);
    FrameFeed(FrameRule rule, Wake wake, void* context);

    // Returns whether it wants more at once: false while a complete frame
    // waits to be taken (see ByteSink).
    bool Feed(const std::uint8_t* bytes, std::size_t count, std::int64_t arrivalMs);
    std::optional<std::string> TakeNewest();
    // A picture file taken did not decode (the splitter's DidNotDecode).
    void DidNotDecode();
    // The splitter's TakenPlace.
    FrameSplitter::FramePlace TakenPlace() const;
    // TEXT=1: the splitter's TakeLines and LinesDropped; at `nowMs` of
    // FrameClockMs, a line the quiet stream left without its ending among
    // them (the splitter's Quiet); EndLines: the stream ended (its End).
    std::vector<TextLine> TakeLines(std::int64_t nowMs);
    void EndLines();
    std::uint64_t LinesDropped() const;
    FrameCounts Counts() const;
    // The splitter's CountsAtEnd(), for the end of a run.
    FrameCounts CountsAtEnd() const;
    // The splitter's Missing(): the bytes the reader may wait for before
    // its next read.
    std::size_t Missing() const;
    // The longest the reader may wait between reads: half the GAP, so that
    // its waits never look like a pause on the line.
    std::chrono::microseconds LongestWait() const;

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

// The mode's state for the whole run; it outlives a port that is lost and
// comes back, so the counts at the end cover the whole run.
struct LiveFrames {
    LiveFrames(const FrameRule& rule, FrameFeed::Wake wake, void* context) : feed(rule, wake, context) {}

    FrameFeed feed;
    FrameRate rate;
    bool streaming = false;  // the open port's bytes go to the feed
};

// "12 frames drawn, 3 skipped for newer ones, 1 cut short", for the end of a
// run; ", 1 complete but not drawn before the end" after it when the run
// ended with a complete frame waiting.
std::string FrameSummary(const FrameCounts& counts);
