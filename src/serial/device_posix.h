// The POSIX device layer's own record of an open device, shared by its
// files: device_posix.cpp (open, count, read, close), device_posix_reader.cpp
// (the thread that drains the port into our queue),
// device_posix_settings.cpp (the line settings through termios2) and the
// sources that are no device node (source_*_posix.cpp: tcp:, listen:, pty,
// replay:), each behind the same queue.
//
// The reader thread exists because the kernel's line discipline holds only
// about 4 KiB for a reader that waits: draining as bytes arrive lets the
// count and the read see a whole burst at once, as a Windows driver queue does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "serial/device.h"
#include "serial/listen_rule.h"
#include "serial/source_name.h"
#include "serial/source_queue.h"
#include "printer/status_answers.h"

// A file descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Reset(-1); }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Closes now and reports the close's own error (0 when fine).
    int Close();

private:
    void Reset(int fd);
    int fd_ = -1;
};

// errno, or EIO where a failing call left none.
int LastErrno();

// The error counters of a UART, where the driver keeps them.
struct LineCounters {
    int frame = 0;
    int overrun = 0;
    int parity = 0;
    int brk = 0;
};

struct Device;

// A source that is no device node. Its reader thread body replaces the
// device's own loop where it needs one; what it holds (sockets, a link) is
// let go when it is destroyed, after the reader has stopped.
class Source {
public:
    virtual ~Source() = default;
    // The reader thread's body: takes bytes until the device is to stop.
    // The default reads the device's fd as a stream, as from a tty.
    virtual void Read(Device& device);
    // Whether the source may be written to (ANSWER=1).
    virtual bool Answerable() const { return false; }
    // The name the source made for itself; empty for most.
    virtual std::string MadeName() const { return ""; }
};

struct Device {
    Fd fd;
    Fd wakeRead;   // the reader thread's poll also waits on this pipe,
    Fd wakeWrite;  // which the close writes to, to stop it
    std::thread reader;
    bool exclusive = false;  // TIOCEXCL is ours to clear at the close

    mutable std::mutex lock;  // guards the fields below
    std::condition_variable room;  // the queue has room again, or the reader is to stop
    // The queue and its rules, the sink (live frames), the tap (RECORD),
    // the answers (ANSWER), the ended burst and the notices.
    SourceQueue queue;
    bool hungUp = false;
    bool hangUpReported = false;
    bool stopping = false;
    int answerFd = -1;  // where answers go: the source's side that may be written to

    bool countersKnown = false;  // read on the GUI thread only
    LineCounters counters;
    std::uint32_t nearestSpeed = 0;  // what the driver made of the last refused speed
    std::unique_ptr<Source> source;  // none: a tty or pipe opened by its path

    ~Device() { Release(); }

    // Every path that closes goes through here: the reader stops and our
    // exclusive hold ends, so that no flag outlives us on a shared terminal.
    void Release();

    // device_posix_reader.cpp: starts the thread that drains the port.
    int StartReader();
    void StopReader();
    // Called with the lock held after bytes left the queue.
    void MadeRoom();
    // Whether a full queue can hold this source's sender back: a socket,
    // a terminal (a pseudo-terminal's writer waits) or a recording can; a
    // serial line without handshaking cannot, and its overflow is dropped.
    bool SenderCanWait() const;

    // For the reader thread's body, the device's own or a source's.
    // Reads `from` as a stream until it ends or the device is to stop.
    void ReadStream(int from);
    // Takes what arrived: to the tap, the answers, then the sink or the
    // queue. Answers how long the reader waits before its next read: zero,
    // or, while streaming, a pause for a line's trickle to gather or for a
    // full sink (device_posix_reader.cpp). `gathered`: how long these bytes
    // had to gather since the read before, when that one paused (0: not
    // known); with it the pause follows the line's pace.
    std::chrono::microseconds Deliver(const std::uint8_t* bytes, std::size_t count,
                                      std::chrono::microseconds gathered = {}, const SourceTime* time = nullptr);
    // That pause; false when the device is to stop.
    bool PauseBeforeNextRead(std::chrono::microseconds pause);
    // Before each read: a queue that holds its sender waits for room; one
    // that drops its overflow paces the reads that only drop. False when
    // the device is to stop.
    bool PauseWhileFull();
    void MarkHungUp();
    // The sender has ended what is queued: a burst, whatever the count does.
    void EndBurst();
    // Waits until nothing the sender ended is left in the queue; false when
    // the device is to stop.
    bool WaitUntilEndedTaken();
    // Waits until `when` unless the device is to stop first; false then.
    bool SleepUntil(std::chrono::steady_clock::time_point when);
    // Waits until the device is to stop.
    void WaitForStop();
    // Where answers go from now on (-1: nowhere), set under the lock.
    void SetAnswerFd(int to);
    void Notice(SourceEvent event, std::string peer);
    // Whether the device is to stop (the close has asked).
    bool Stopping();
    // Called with the lock held: the answers to status requests, to answerFd.
    void WriteAnswers(const std::string& answers);
};

// The sources that are no device node, each in its own file; each fills in
// the device's source (and fd, where it reads a stream) or returns an errno.
int OpenTcpSource(const SourceName& name, Device& device);
int OpenListenSource(const SourceName& name, Device& device);
int OpenPtySource(const SourceName& name, Device& device);
int OpenReplaySource(const SourceName& name, Device& device);
int OpenCaptureSource(const SourceName& name, Device& device);

// The listener with other idle limits than ListenLimits' own, which
// OpenListenSource opens with.
int OpenListenSourceWith(const SourceName& name, Device& device, ListenLimits limits);

// tcp: the cheap look before a retried open, which starts a connection
// without waiting for it: true once one is made, for the open to take.
bool TcpMayBePresent(const SourceName& name);

// device_posix_reader.cpp: how long a reader waits after a streamed read of
// `read` bytes that had `gathered` to come (0: not known), when the sink
// wants more at once or not, still misses `missing` bytes for its next
// frame (0: not known) and bears a wait of at most `longest` (0: any). A
// full read (StreamedReadIsFull) is followed by the next at once.
std::chrono::microseconds StreamedReadPause(std::size_t read, std::chrono::microseconds gathered, bool wantsMore,
                                            std::size_t missing, std::chrono::microseconds longest);
bool StreamedReadIsFull(std::size_t read);

// device_posix_settings.cpp: applies one line setting at once.
int ApplyLineOption(Device& device, PortOption option, std::int32_t value);

// The line settings a port takes at once when opened: raw, so that no byte is
// changed or held back from the first one on. A pipe has none and needs none.
int MakeRawAtOpen(int fd);

// Whether the driver counts line errors, and the counts so far.
bool ReadLineCounters(int fd, LineCounters& counters);
