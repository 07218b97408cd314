// The vocabulary the port table and the device layer share: the line
// settings, where streamed bytes go, and what a failure was. Kept apart so
// that neither layer's header includes the other's.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// The six line settings, in the order the port is set up with them.
enum class PortOption { LineSpeed, ReceiveBufferSize, BreakState, StopBitCode, HandshakingOff, DataBits };
inline constexpr std::size_t PortOptionCount = 6;

// For the device layers' option tables, checked at compile time: one row per
// option, in the enumeration's order, so that a row can be found by index
// and a new option without a row does not build.
template <typename Row, std::size_t Rows>
constexpr bool OneRowPerOption(const Row (&rows)[Rows]) {
    if (Rows != PortOptionCount) return false;
    for (std::size_t i = 0; i < Rows; ++i)
        if (std::size_t(rows[i].option) != i) return false;
    return true;
}

// Live delivery (FRAME=n): where a port's bytes go as they arrive. `take`
// answers whether it wants more at once: false while what it made of them
// waits to be used (a complete frame not drawn yet). A reader that drains
// the port by itself then pauses briefly before reading on, so that a
// source faster than any line (a pseudo-terminal, a socket) is held back by
// its own flow control instead of costing the reader's CPU; a real line's
// bytes wait in the driver meanwhile.
//
// `missing`, where set, answers how many more bytes the sink needs before
// it has something new (the rest of a frame), 0 when it cannot tell: a
// reader that drains a line's trickle by itself then waits about as long as
// those bytes take to come, instead of waking several times a frame, but
// never longer than `longestWait` (0: no bound of the sink's): a sink that
// takes a pause between reads for a pause on the line (GAP) says how long
// a wait it can bear.
//
// `timed`, where set, hears the source's own time of the bytes it is about
// to take (a capture's: when its first and last decoded byte were on the
// wires), for a sink that shows it; a source without a time of its own
// never calls it.
struct SourceTime {
    std::int64_t firstNs = 0, lastNs = 0;  // since the capture's start
};
struct ByteSink {
    bool (*take)(void* context, const std::uint8_t* bytes, std::size_t count);
    void* context;
    std::size_t (*missing)(void* context) = nullptr;
    std::chrono::microseconds longestWait{0};
    void (*timed)(void* context, SourceTime time) = nullptr;
};

// What the last failing open or setting was, for the sentence the user is
// told: the code of the failing call and what the driver could do instead.
struct PortFailure {
    int error = 0;                   // the OS code, or one of the port layer's own below
    bool opening = true;             // the open failed; else the setting below
    PortOption option{};
    std::int32_t value = 0;          // the value the setting was given
    std::uint32_t nearestSpeed = 0;  // a refused line speed: what the driver made of it (0: unknown)
};

// What a source did on its own that the user is told of (the run makes the
// sentence): a listener's connections, a replay that stopped early. A
// connection that ended is not said, but the run ends there a printer
// command the connection left cut.
enum class SourceEvent {
    ClosedIdleConnection,
    ClosedForWaitingClient,
    ClosedTricklingForWaitingClient,
    ConnectionEnded,
    ReplayStopped,
    CaptureEnded
};
struct SourceNotice {
    SourceEvent event;
    std::string peer;      // "ADDRESS:PORT" of the connection; for a replay, the record it stopped at
    std::uint64_t at = 0;  // the bytes the source had taken in (queued or streamed) since it opened
};

// Error codes of the port layer; the device layer's own are OS codes.
inline constexpr int PortErrorNotOpen = -1;
inline constexpr int PortErrorBadName = -2;
inline constexpr int PortErrorBadNumber = -3;
inline constexpr int PortErrorDiskFile = -4;
inline constexpr int PortErrorLineError = -5;
inline constexpr int PortErrorShortRead = -6;
inline constexpr int PortErrorBadCount = -7;
inline constexpr int PortErrorNoMemory = -8;
inline constexpr int PortErrorNotAnswerable = -9;  // ANSWER on a source that is never written to
inline constexpr int PortErrorNotRecording = -10;  // replay: the file is no recording this program plays
inline constexpr int PortErrorHostUnknown = -11;   // tcp: the host name cannot be resolved
inline constexpr int PortErrorNotCapture = -12;    // capture: the file is no capture of the bus's channels
