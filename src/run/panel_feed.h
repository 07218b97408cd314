// The panel mode at run time (PANEL=name; the controller is panel/panel.h).
//
// With PANEL given, the run takes no bursts. Instead:
//   1. the port hands every read, as it arrives, to a PanelFeed, which reads
//      its packets into the panel at once (on POSIX on the port's reader
//      thread; on Windows on the window's thread, when the message loop finds
//      its queue empty), so a full-screen write is never cut by QUEUE; a
//      pause of GAP ends the skip after a framing error;
//   2. a packet that changed what the panel shows wakes the output unless a
//      wake is pending; the run then draws the panel's newest state at the
//      screen's pace (WM_FRAMEREADY), the newest state winning. A change
//      made by a memory write whose window is not yet filled (a frame's
//      data in several packets) waits for the write to complete, the next
//      command, or the line to be quiet for GAP (Settle), so a frame is one
//      update, not one a packet;
//   3. on each poll tick the caption shows "  (n bytes, k updates/s)".
// A source with a time of its own (a capture) says it before each piece
// (Timed): then every update is kept with its picture and its time, so
// that the history holds each one, and the time of the byte that wrote a
// pixel can be told.
// The panel keeps its state across bursts and connections for the whole run.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "display/pixel_image.h"
#include "panel/panel.h"
#include "serial/port_types.h"

class PanelFeed {
public:
    using Wake = void (*)(void* context);
    PanelFeed(const PanelKind& kind, const PanelOptions& options, std::int64_t gapMs, Wake wake, void* context);

    // Always wants more: the panel's state is never held back.
    bool Feed(const std::uint8_t* bytes, std::size_t count, std::int64_t arrivalMs);
    // A change held for a write still filling its window, made an update
    // once the line has been quiet for GAP (`nowMs` on the same clock as
    // the arrivals), or at once with `force` (the run's end).
    void Settle(std::int64_t nowMs, bool force = false);

    // The newest state since the last take, with the bytes that brought it
    // (the newest MaxUpdateBytes of them at least, twice that at most); nothing when the panel
    // has not changed.
    struct Update {
        PixelImage picture;
        std::string bytes;
        std::uint64_t updates = 0;  // packets that changed the picture, since the start
        // The source's own time of the newest byte fed when it was made (a capture's).
        std::optional<std::int64_t> timeNs;
    };
    std::optional<Update> TakeNewest();
    // Every update kept since the last take, oldest first, when the source
    // has a time of its own (at most KeptUpdates, and KeptPictureBytes of
    // pictures: older ones go, their bytes joining the next); otherwise
    // the newest alone, as TakeNewest.
    std::vector<Update> TakeAll();
    static constexpr std::size_t KeptUpdates = 100;
    static constexpr std::size_t KeptPictureBytes = 64u * 1024 * 1024;

    // The source's own time of the bytes about to be fed.
    void Timed(SourceTime time);
    // The time of the newest byte fed, when the source has one.
    std::optional<std::int64_t> NewestTimeNs() const;
    // The source's time of the piece that carried stream byte `offset`, if
    // it is still known (the newest KeptPieces pieces).
    std::optional<SourceTime> TimeOfByte(std::uint64_t offset) const;
    static constexpr std::size_t KeptPieces = 65536;
    // Packets that changed the picture since the start.
    std::uint64_t Updates() const;

    PanelWriter WriterAt(int x, int y) const;
    // Framing errors since the last call, as sentences, once each.
    std::vector<std::string> TakeNotices();
    std::string UnknownText() const;
    std::string UnknownNote() const;
    std::uint64_t Bytes() const;
    // When the last bytes arrived; nothing before the first.
    std::optional<std::int64_t> LastArrivalMs() const;
    int Width() const { return width_; }
    int Height() const { return height_; }
    static constexpr std::size_t MaxUpdateBytes = 16 * 1024 * 1024;

private:
    mutable std::mutex lock_;
    Panel panel_;
    std::int64_t gapMs_;
    std::optional<std::int64_t> lastArrivalMs_;
    std::string bytes_;
    std::uint64_t bytesFrom_ = 0;  // the stream offset of bytes_'s first
    std::uint64_t updates_ = 0;
    bool changed_ = false, waiting_ = false;
    void Commit();
    std::vector<std::string> notices_;
    // A source with a time of its own: each piece's bytes and time, and the
    // updates kept.
    struct Piece {
        std::uint64_t from, to;  // stream offsets, `to` past the last
        SourceTime time;
    };
    bool timed_ = false;
    std::optional<SourceTime> pieceTime_;
    std::deque<Piece> pieces_;
    std::deque<Update> kept_;
    std::size_t keptPictureBytes_ = 0;
    void Keep();
    int width_, height_;
    Wake wake_;
    void* context_;
};
