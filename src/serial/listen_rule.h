// How a listener (listen:) shares the printer among its clients, written
// once for the POSIX and the Windows listener: one connection is served at
// a time and the others wait in the system's queue of connections. Alone, a
// connection that sends nothing for `alone` is closed; while another client
// waits, one that has sent nothing for `whileOthersWait` is, and so is one
// that trickles: from the time another client is seen waiting, it must send
// `turnBytes` within each `whileOthersWait` (a network printer's I/O
// timeout ends a job that stops, and a job is its bytes, not the time a
// client holds the port: a byte every few hundred milliseconds would
// otherwise hold the printer for ever). A job sent at any real speed, even
// a 1200-baud bridge's, sends that in well under the limit. Plain data over
// the caller's clock: the listeners tell it what happened and ask it what
// to do.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "serial/port_types.h"

struct ListenLimits {
    std::chrono::milliseconds alone{60000};
    std::chrono::milliseconds whileOthersWait{5000};
    std::size_t turnBytes = 512;
};

enum class ListenVerdict {
    Keep,             // the connection stays (or there is none)
    CloseIdle,        // nothing received for `alone`
    CloseForWaiting,  // nothing received for `whileOthersWait`, and another client waits
    CloseTrickling,   // fewer than `turnBytes` in a `whileOthersWait`, and another client waits
};

// The notice a closing verdict gives (the listeners say it with the peer).
SourceEvent ClosingEvent(ListenVerdict verdict);

class ListenRule {
public:
    using Clock = std::chrono::steady_clock;

    explicit ListenRule(ListenLimits limits = {}) : limits_(limits) {}

    // A connection was taken, `bytes` came on it (when not said, as many
    // as pass a turn), it ended (either side).
    void Opened(Clock::time_point now);
    void Heard(Clock::time_point now, std::size_t bytes = SIZE_MAX);
    void Closed();
    // Another client waits to be taken, seen `now` (when not said, at the
    // last byte heard): the open one's turns count from then. Forgotten
    // when the connection ends, when the next one is taken from the queue.
    void OthersWait(Clock::time_point now);
    void OthersWait() { OthersWait(lastHeard_); }

    bool Open() const { return open_; }
    // Whether the listener is to be watched for a client that waits: while
    // a connection is open and none is known to wait (a waiting client
    // keeps the listening socket readable until it is taken).
    bool WatchesForOthers() const { return open_ && !othersWait_; }
    ListenVerdict Verdict(Clock::time_point now) const;
    // How long until the verdict may change, rounded up to whole
    // milliseconds (0: now); -1 when nothing is open, so nothing is due.
    std::int64_t MsUntilDue(Clock::time_point now) const;

private:
    ListenLimits limits_;
    bool open_ = false;
    bool othersWait_ = false;
    Clock::time_point lastHeard_{};
    // While others wait: the start of the turn in which the open one must
    // send `turnBytes`, and what it sent in it so far.
    Clock::time_point turnStart_{};
    std::size_t turnBytes_ = 0;
};
