// Live frames: cutting a continuous stream of bytes into pictures.
//
// A device that mirrors its frame buffer sends the same number of bytes over
// and over. FRAME=n says how many make one picture; two more words keep the
// cut in step with the device when a byte is lost or the stream starts in
// the middle of a frame:
//
//   FRAME=n    every n bytes are one frame (SKIP then drops the first bytes
//              of each frame, as it does for a burst).
//   GAP=ms     a pause longer than this (default 50) starts a new frame.
//   SYNC=hex   a frame starts right after each occurrence of the marker
//              (for example SYNC=55AA); the marker is not part of the frame,
//              and bytes between a frame's end and the next marker are not
//              either.
//
// A frame cut short, by a pause or by a marker arriving before its n bytes
// are in, is dropped and counted, never handed out half.
//
// The splitter keeps only the newest complete frame: a frame that completes
// while the one before it has not been taken yet replaces it, and the one
// replaced is counted as skipped. Whoever draws therefore never falls more
// than one frame behind the stream.
//
// With PIXEL=JPEG, PNG or BMP (rule.byMarkers) each frame is a picture file
// found by its own markers (codec/frame_finder.h) instead: GAP and SYNC do
// not apply, and a frame whose structure breaks is counted as corrupt.
//
// With TEXT=1 (rule.text) the stream is log text beside pictures
// (text/mixed_stream.h): its lines wait for TakeLines, its pictures are
// frames as above.
//
// The splitter is plain data: no clock, no thread. It is fed the bytes of
// each read together with the time they arrived; live_frames.h puts it
// between the port's reader and the window.
//
//   FrameRule                   the three words' values (settings.h)
//   FrameSplitter::Feed         a read's bytes, cut into frames; whether one completed
//   FrameSplitter::TakeNewest   the newest complete frame; the older ones count as skipped
//   FrameSplitter::Missing      the bytes the frame being cut still misses
//   FrameSplitter::Counts       frames taken, skipped, cut short (CountsAtEnd: with the one waiting)
//   FrameGeometry               the geometry a frame is drawn in
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/frame_finder.h"
#include "text/mixed_stream.h"
#include "display/geometry.h"
#include "words/settings.h"

// What became of the frames so far.
struct FrameCounts {
    std::uint64_t completed = 0;  // frames whose n bytes all arrived
    std::uint64_t taken = 0;      // handed out by TakeNewest
    std::uint64_t skipped = 0;    // complete, but replaced by a newer one before being taken
    std::uint64_t cutShort = 0;   // ended early by a pause or a marker, dropped
    std::uint64_t corrupt = 0;    // a picture file whose structure broke, dropped
    std::uint64_t undecoded = 0;  // a picture file taken that did not decode, not drawn

    bool operator==(const FrameCounts&) const = default;
};

class FrameSplitter {
public:
    explicit FrameSplitter(FrameRule rule);

    // The bytes of one read, which arrived at `arrivalMs` (any clock that
    // only counts up). Returns true when at least one frame completed.
    bool Feed(std::string_view bytes, std::int64_t arrivalMs);

    // The newest complete frame not taken yet, or nothing.
    std::optional<std::string> TakeNewest();
    // A picture file taken did not decode: counted as corrupt.
    void DidNotDecode();
    // PIXEL=JPEG, PNG, BMP: the newest frame's number in the stream (from
    // 1) and where it began, for the inspector; kept with the frame taken.
    struct FramePlace {
        std::uint64_t number = 0;
        std::uint64_t offset = 0;
    };
    FramePlace TakenPlace() const { return takenPlace_; }
    // TEXT=1: the text lines that came, oldest first, since the last call
    // (at most MaxWaitingLines; more are counted in LinesDropped).
    std::vector<TextLine> TakeLines();
    std::uint64_t LinesDropped() const { return linesDropped_; }
    // TEXT=1: at `nowMs` of the feed's clock; once the stream has been quiet
    // for GAP a line without its ending waits with the lines (the mixed
    // splitter's Quiet).
    void Quiet(std::int64_t nowMs);
    // TEXT=1: the stream ended: its last line waits with the lines even
    // without its ending, a picture not whole counts as cut short.
    void End();

    // The bytes still to come before the frame being filled completes; 0
    // when none is being filled (waiting for the marker) or there is no rule.
    std::size_t Missing() const;

    const FrameCounts& Counts() const { return counts_; }
    // The counts once the stream has ended: a frame still being filled was
    // cut short by the end.
    FrameCounts CountsAtEnd() const;
    // The rule it cuts by, as given: it never changes.
    const FrameRule& Rule() const { return rule_; }

private:
    void Take(char byte);
    void TakeItems();
    void CutShort();
    bool MarkerEndsHere(char byte);

    FrameRule rule_;
    bool inFrame_;               // false while waiting for the marker
    std::string frame_;          // the frame being filled
    std::string markerWindow_;   // the last bytes seen, as long as the marker
    std::optional<std::string> newest_;
    std::optional<std::int64_t> lastArrivalMs_;
    bool completedInFeed_ = false;
    FrameCounts counts_;
    std::optional<CompressedFrameFinder> finder_;  // byMarkers
    std::optional<MixedStreamSplitter> mixed_;     // text
    std::vector<MixedItem> items_;
    std::vector<TextLine> lines_;
    std::uint64_t linesDropped_ = 0;
    std::vector<std::string> found_;
    FramePlace newestPlace_, takenPlace_;
};

inline constexpr std::size_t MaxWaitingLines = 10000;

// The geometry a frame is drawn in: the words' geometry, always by the
// general drawing (display/placement.h), as the window and
// serialdots-render --frame both draw frames.
Geometry FrameGeometry(Geometry geometry);
