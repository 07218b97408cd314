// The POSIX device layer's own record of an open device, shared by its three
// files: device_posix.cpp (open, count, read, close), device_posix_reader.cpp
// (the thread that drains the port into our queue) and
// device_posix_settings.cpp (the line settings through termios2).
//
// The reader thread exists because the kernel's line discipline holds only
// about 4 KiB for a reader that waits: draining as bytes arrive lets the
// count and the read see a whole burst at once, as a Windows driver queue does.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "serial/device.h"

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

// Until the queue size is chosen, the queue holds what a driver queue
// typically holds by default.
inline constexpr std::size_t DefaultQueueBytes = 4096;

// The error counters of a UART, where the driver keeps them.
struct LineCounters {
    int frame = 0;
    int overrun = 0;
    int parity = 0;
    int brk = 0;
};

struct Device {
    Fd fd;
    Fd wakeRead;   // the reader thread's poll also waits on this pipe,
    Fd wakeWrite;  // which the close writes to, to stop it
    std::thread reader;
    bool exclusive = false;  // TIOCEXCL is ours to clear at the close

    mutable std::mutex lock;  // guards the fields below
    std::condition_variable room;  // the queue has room again, or the reader is to stop
    std::deque<std::uint8_t> queue;
    std::size_t capacity = DefaultQueueBytes;
    std::uint32_t errors = 0;
    bool overflowing = false;  // bytes were dropped since the queue last had room
    std::size_t dropAllowance = DefaultQueueBytes;  // bytes the reader may still drop before it pauses
    bool hungUp = false;
    bool hangUpReported = false;
    bool stopping = false;
    ByteSink sink{};  // set: bytes go here as they arrive, not to the queue

    bool countersKnown = false;  // read on the GUI thread only
    LineCounters counters;
    std::uint32_t nearestSpeed = 0;  // what the driver made of the last refused speed

    ~Device() { Release(); }

    // Every path that closes goes through here: the reader stops and our
    // exclusive hold ends, so that no flag outlives us on a shared terminal.
    void Release();

    // device_posix_reader.cpp: starts the thread that drains the port.
    int StartReader();
    void StopReader();
    // Called with the lock held after bytes left the queue.
    void MadeRoom();

private:
    void ReadLoop();
    bool Deliver(const std::uint8_t* bytes, std::size_t count);  // false: the sink is full for now
    void PauseForTheSink();
    bool PauseWhileFull();
    void MarkHungUp();
};

// device_posix_settings.cpp: applies one line setting at once.
int ApplyLineOption(Device& device, PortOption option, std::int32_t value);

// The line settings a port takes at once when opened: raw, so that no byte is
// changed or held back from the first one on. A pipe has none and needs none.
int MakeRawAtOpen(int fd);

// Whether the driver counts line errors, and the counts so far.
bool ReadLineCounters(int fd, LineCounters& counters);
