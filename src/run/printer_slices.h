// A printer's stream read in slices, shared by the printers' sources (the
// receipt roll, the label printer): each slice takes what waits, a read at a
// time, until its time has passed, all that waited is taken, or the printer
// asks to stop (a receipt cut, with SAVE); the source then draws once. So no
// slice holds the window's thread much longer than SliceTime and one read's
// printing, and the queue, which holds the sender back while full
// (HoldSender), never drops a byte of a socket's or a terminal's stream.
//
// A burst is the bytes drawn slice after slice while more waited; once all
// that waited is drawn, the next bytes start another. SKIP drops the first
// bytes of each burst.
//
//   Read        one slice: each read handed to the printer with how many of
//               its first bytes SKIP drops; what was taken and whether it
//               drained the queue
//   Ended       after the slice is drawn: a drained burst is over, and what
//               the queue dropped of it told
//   Status      the caption's "  (n bytes...": the burst so far, its loss
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct Run;

class PrinterSlices {
public:
    static constexpr std::int32_t ReadBytes = 4096;
    static constexpr auto SliceTime = std::chrono::milliseconds(50);

    struct Slice {
        std::string taken;     // every byte read, SKIP's included
        bool drained = false;  // all that waited was taken
    };
    // `feed(piece, skipped)` prints one read; true stops the slice after it.
    Slice Read(Run& run, const std::function<bool(std::string_view piece, std::size_t skipped)>& feed);
    void Ended(Run& run, bool drained);
    // "  (1234 bytes" and the loss, without the closing parenthesis.
    std::string Status(const Run& run) const;

private:
    bool over_ = true;  // the next bytes start a burst
    std::int64_t bytes_ = 0;
    std::uint64_t dropped_ = 0;
    bool overran_ = false;
    std::int64_t skipLeft_ = 0;
};
