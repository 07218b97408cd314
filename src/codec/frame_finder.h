// Compressed pictures in a stream of bytes: each JPEG, PNG or BMP found by
// its own structure, whatever way the stream is cut into reads.
//
//   JPEG  SOI (FF D8 FF), then its segments by their lengths, the entropy-
//         coded data of each scan to the next marker (FF 00 and the restart
//         markers are data), up to EOI (FF D9). A thumbnail inside an APP
//         segment is skipped with its segment; progressive JPEGs' many
//         scans are followed the same way.
//   PNG   the 8-byte signature, then chunks by their lengths up to IEND,
//         each chunk's CRC checked.
//   BMP   "BM" and a header that holds together (reserved bytes zero, a
//         known info header size, the pixels' offset inside the file), then
//         the file size the header gives.
//
// A frame whose structure breaks (a byte where a marker must be, a chunk
// type that is no name, a frame larger than the bound) is dropped and
// counted; the search goes on from the marker or chunk that broke it (so
// a good frame whose start broke it is still found), never inside the
// segments it had passed, where a JPEG's thumbnail may lie. A JPEG cut inside one of its
// length-counted segments (the headers, never the scan data that is most of
// a frame) may take the next frame's start into that segment and be lost
// with it; the decoder then finds it corrupt. Plain data: no clock, no
// thread; it keeps at most one frame's bytes (at most `maxBytes`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/pixel_format.h"

enum class CompressedKind { Jpeg, Png, Bmp };

// PIXEL=JPEG, PNG, BMP as a kind; nothing for the other formats.
std::optional<CompressedKind> CompressedKindOf(PixelFormat format);

// The most bytes a compressed frame may have: a 4096 x 4096 JPEG of good
// quality fits.
inline constexpr std::size_t MaxCompressedFrameBytes = 16 * 1024 * 1024;

// Whether `bytes` (at least its first few) start a frame of the kind: the
// bytes that say so, checked as far as they go. `Yes` once enough are there.
enum class StartMatch { No, Maybe, Yes };
StartMatch MatchesStart(CompressedKind kind, std::string_view bytes);

// One frame's structure, walked as its bytes come, from its first byte
// (where MatchesStart said Yes): the finder's rule, for a caller that finds
// the starts itself (text beside pictures).
class CompressedWalk {
public:
    explicit CompressedWalk(CompressedKind kind, std::size_t maxBytes = MaxCompressedFrameBytes)
        : kind_(kind), maxBytes_(maxBytes) {}

    // `frame`: the frame's bytes so far, from its start, longer each call.
    // Its length once whole, 0 while more is needed (the bound not yet
    // passed), nothing when it broke; then Where() is the part that broke it.
    std::optional<std::size_t> Walk(std::string_view frame);
    std::size_t Where() const { return pos_; }
    CompressedKind Kind() const { return kind_; }

private:
    CompressedKind kind_;
    std::size_t maxBytes_;
    std::size_t pos_ = 0;   // where the walk stands
    bool inScan_ = false;   // JPEG: in a scan's entropy-coded data
};

class CompressedFrameFinder {
public:
    explicit CompressedFrameFinder(CompressedKind kind, std::size_t maxBytes = MaxCompressedFrameBytes);

    // The bytes of one read; each frame they complete is appended whole.
    void Feed(std::string_view bytes, std::vector<std::string>& frames);

    // Frames begun whose structure broke, dropped.
    std::uint64_t Broken() const { return broken_; }
    // Where the last frame found began in the stream (its first byte's
    // index, counted from the first byte fed).
    std::uint64_t LastOffset() const { return lastOffset_; }
    // Whether a frame has begun and not ended (at the end of a stream: one
    // cut short).
    bool InFrame() const { return !buffer_.empty() && started_; }

private:
    void Search(std::vector<std::string>& frames);
    void Drop(std::size_t bytes);  // from the buffer's front, counted

    CompressedKind kind_;
    std::size_t maxBytes_;
    std::string buffer_;      // the frame so far, or while searching the bytes that may start one
    bool started_ = false;    // buffer_ holds a frame's start
    CompressedWalk walk_;
    std::uint64_t broken_ = 0;
    std::uint64_t dropped_ = 0;     // bytes of the stream before buffer_
    std::uint64_t lastOffset_ = 0;
};
