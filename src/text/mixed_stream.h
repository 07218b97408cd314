// One line, many things: log text beside the pictures (TEXT=1).
//
// A firmware's UART carries its boot log and printf lines, and now and then
// a picture. The splitter cuts such a stream into text lines and pictures:
//
//   pictures   found by what marks them, the first that starts wins:
//              picture files (JPEG SOI to EOI, PNG signature to IEND, a BMP
//              header's size: codec/frame_finder.h), a SYNC marker followed
//              by FRAME bytes, and base64 blocks of lines between
//              "-----BEGIN <NAME>-----" and "-----END <NAME>-----" (B64=NAME),
//              decoded. A picture's bytes never become text.
//   text       every other byte: lines ended by CR, LF or CR LF (a CR LF cut
//              between two reads is one ending), ANSI escape sequences (CSI
//              and OSC, colours and cursor moves) dropped, other control
//              bytes but TAB dropped, bytes that are no UTF-8 shown as
//              U+FFFD. A line is never part of a picture; a line longer than
//              MaxTextLineBytes is cut there.
//
// Whatever way the stream is cut into reads, the same lines and pictures
// come out in the same order. A picture whose structure breaks is counted
// and its bytes dropped up to the part that broke it; a base64 block with a
// line that is no base64 is counted and the block's lines dropped. Bounded:
// a line's bytes, a picture's (MaxCompressedFrameBytes), a marker's.
// Plain data: no clock, no thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/frame_finder.h"

inline constexpr std::size_t MaxTextLineBytes = 4096;

struct MixedRule {
    std::vector<CompressedKind> files;  // picture files to find
    std::string sync;                   // with frameBytes: a marker, then that many bytes
    std::int64_t frameBytes = 0;
    std::string base64Name;             // B64=NAME: the blocks' name; empty: none
};

struct TextLine {
    std::string text;          // UTF-8, without its ending
    std::int64_t arrivalMs;    // when its first byte arrived
};

// What a feed gave, in stream order: each item a line or a picture.
struct MixedItem {
    bool picture = false;
    std::string bytes;         // the picture's bytes, or the line's text
    std::int64_t arrivalMs = 0;
};

class MixedStreamSplitter {
public:
    explicit MixedStreamSplitter(MixedRule rule);

    // The bytes of one read, which arrived at `arrivalMs`; what they
    // complete is appended to `out` in order.
    void Feed(std::string_view bytes, std::int64_t arrivalMs, std::vector<MixedItem>& out);
    // The stream has been quiet (for GAP): a line without its ending comes
    // out as it is, as a terminal shows it. Bytes that may still start a
    // picture stay held, and so do a line that may be a base64 block's
    // opening marker and a block's lines, so that a picture is never cut by
    // a pause; an ending that comes next ends nothing more.
    void Quiet(std::vector<MixedItem>& out);
    // The stream ended: a line without its ending comes out; a picture not
    // whole is counted as broken.
    void End(std::vector<MixedItem>& out);
    // Whether a picture was being gathered (for the counts at the end).
    bool InPicture() const { return state_ != State::Text; }

    std::uint64_t Broken() const { return broken_; }

private:
    enum class State { Text, File, Frame, Base64 };

    void TakeText(std::string_view bytes, std::int64_t arrivalMs, std::vector<MixedItem>& out);
    void EndLine(std::vector<MixedItem>& out);
    void AddToLine(char byte, std::int64_t arrivalMs, std::vector<MixedItem>& out);
    void TakeBase64Line(std::vector<MixedItem>& out);

    MixedRule rule_;
    State state_ = State::Text;
    std::string pending_;         // text bytes that may start a picture: held until that is known
    std::int64_t pendingMs_ = 0;
    std::string line_;            // the line so far, raw bytes (ANSI codes already dropped)
    std::optional<std::int64_t> lineMs_;
    bool afterCr_ = false;        // a CR ended the last line: an LF right after it ends nothing
    bool afterQuiet_ = false;     // a pause ended the last line: an ending right after it ends nothing
    int escape_ = 0;              // in an ANSI sequence: 1 after ESC, 2 in CSI, 3 in OSC, 4 OSC after ESC
    std::string picture_;         // the picture so far
    std::int64_t pictureMs_ = 0;
    std::optional<CompressedWalk> walk_;
    std::string base64_;          // a block's text so far
    std::uint64_t broken_ = 0;
};

// "..." with ANSI codes already gone: invalid UTF-8 as U+FFFD, controls but
// TAB dropped.
std::string CleanTextLine(std::string_view raw);
