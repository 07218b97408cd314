// How a listener (listen:) shares the printer among its clients, written
// once for the POSIX and the Windows listener: one connection is served at
// a time and the others wait in the system's queue of connections. Alone, a
// connection that sends nothing for `alone` is closed; while another client
// waits, one that has sent nothing for `whileOthersWait` is, so that an idle
// or trickling client cannot hold the printer. Plain data over the caller's
// clock: the listeners tell it what happened and ask it what to do.
#pragma once

#include <chrono>
#include <cstdint>

struct ListenLimits {
    std::chrono::milliseconds alone{60000};
    std::chrono::milliseconds whileOthersWait{5000};
};

enum class ListenVerdict {
    Keep,             // the connection stays (or there is none)
    CloseIdle,        // nothing received for `alone`
    CloseForWaiting,  // nothing received for `whileOthersWait`, and another client waits
};

class ListenRule {
public:
    using Clock = std::chrono::steady_clock;

    explicit ListenRule(ListenLimits limits = {}) : limits_(limits) {}

    // A connection was taken, bytes came on it, it ended (either side).
    void Opened(Clock::time_point now);
    void Heard(Clock::time_point now);
    void Closed();
    // Another client waits to be taken; forgotten when the connection ends,
    // when the next one is taken from the queue.
    void OthersWait();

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
};
