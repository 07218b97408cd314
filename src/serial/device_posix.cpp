// The device layer on POSIX: a tty (or pipe) opened exclusively, configured
// through the kernel's termios2 interface, and drained by a reader thread into
// an input queue of our own, so that a whole burst is counted at once although
// the kernel's line discipline holds only about 4 KiB for a reader that waits.
//
// <asm/termbits.h> (termios2, BOTHER) cannot be mixed with <termios.h>, so
// this file uses the kernel's definitions only.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "serial/device.h"
#include "serial/failure_text_posix.h"

namespace {

constexpr std::size_t MaxNameBytes = 255;
// Until the queue size is chosen, the queue holds what a driver queue
// typically holds by default.
constexpr std::size_t DefaultQueueBytes = 4096;
// How far the speed that the driver reports may lie from the one asked for.
constexpr double SpeedTolerance = 0.03;
// The longest a reader with a full queue waits before it reads again, only
// to drop what arrived: the receive cycle's tick.
constexpr auto FullQueuePause = std::chrono::milliseconds(250);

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
    int Close() {
        if (fd_ < 0) return 0;
        const int rc = ::close(std::exchange(fd_, -1));
        return rc == 0 ? 0 : errno;
    }

private:
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int fd_ = -1;
};

int LastErrno() { return errno != 0 ? errno : EIO; }

// The error counters of a UART, where the driver keeps them.
struct LineCounters {
    int frame = 0;
    int overrun = 0;
    int parity = 0;
    int brk = 0;
};

bool ReadLineCounters(int fd, LineCounters& counters) {
    serial_icounter_struct icount{};
    if (::ioctl(fd, TIOCGICOUNT, &icount) != 0) return false;
    counters = {icount.frame, icount.overrun + icount.buf_overrun, icount.parity, icount.brk};
    return true;
}

}  // namespace

struct Device {
    Fd fd;
    Fd wakeRead;   // the reader thread's poll also waits on this pipe,
    Fd wakeWrite;  // which the close writes to, to stop it
    std::thread reader;
    bool exclusive = false;  // TIOCEXCL is ours to clear at the close

    std::mutex lock;  // guards the fields below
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
    speed_t nearestSpeed = 0;    // what the driver made of the last refused speed

    ~Device() { Release(); }

    // Every path that closes goes through here: the reader stops and our
    // exclusive hold ends, so that no flag outlives us on a shared terminal.
    void Release() {
        StopReader();
        if (exclusive && fd.Valid()) ::ioctl(fd.Get(), TIOCNXCL);
        exclusive = false;
    }

    void StopReader() {
        if (!reader.joinable()) return;
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        room.notify_all();
        const char stop = 1;
        while (::write(wakeWrite.Get(), &stop, 1) < 0 && errno == EINTR) {
        }
        reader.join();
    }

    // Queues what fits; the rest is dropped and the overflow reported once
    // until the queue has room again.
    void Deliver(const std::uint8_t* bytes, std::size_t count) {
        std::lock_guard<std::mutex> guard(lock);
        // Under the lock, so that the bytes queued before the sink was set
        // reach it first.
        if (sink.take) return sink.take(sink.context, bytes, count);
        const std::size_t space = queue.size() < capacity ? capacity - queue.size() : 0;
        const std::size_t taken = std::min(space, count);
        queue.insert(queue.end(), bytes, bytes + taken);
        const std::size_t dropped = count - taken;
        if (dropped == 0) return;
        if (!std::exchange(overflowing, true)) errors |= CE_RXOVER_FLAG;
        dropAllowance -= std::min(dropAllowance, dropped);
    }

    // A full queue: a queue's worth may be dropped at once (the rest of a
    // burst too large for it), then the reader waits for room or a tick, so
    // that a device that is always readable does not keep it busy.
    bool PauseWhileFull() {
        std::unique_lock<std::mutex> guard(lock);
        if (queue.size() < capacity || dropAllowance > 0) return !stopping;
        room.wait_for(guard, FullQueuePause, [this] { return stopping || queue.size() < capacity; });
        dropAllowance = capacity;
        return !stopping;
    }

    // Called with the lock held after bytes left the queue.
    void MadeRoom() {
        if (queue.size() >= capacity) return;
        overflowing = false;
        dropAllowance = capacity;
        room.notify_all();
    }

    void MarkHungUp() {
        std::lock_guard<std::mutex> guard(lock);
        hungUp = true;
    }

    // Blocks in poll until bytes arrive, the device hangs up or the close
    // asks it to stop.
    void ReadLoop() {
        std::uint8_t chunk[4096];
        for (;;) {
            if (!PauseWhileFull()) return;
            pollfd watched[2] = {{fd.Get(), POLLIN, 0}, {wakeRead.Get(), POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR) continue;
                MarkHungUp();
                return;
            }
            if (watched[1].revents != 0) return;
            if (watched[0].revents == 0) continue;
            const ssize_t got = ::read(fd.Get(), chunk, sizeof chunk);
            if (got > 0) {
                Deliver(chunk, std::size_t(got));
                continue;
            }
            const bool retry = got < 0 && (errno == EAGAIN || errno == EINTR);
            // A tty that hangs up reads as end of file, a pty whose other
            // side has gone as EIO: either way no more bytes will come.
            if (!retry || (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                MarkHungUp();
                return;
            }
        }
    }

    // The reader must not take the terminal signals: they belong to the GUI
    // thread, whose loop turns them into the close command.
    int StartReader() {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return LastErrno();
        wakeRead = Fd(pipeFds[0]);
        wakeWrite = Fd(pipeFds[1]);
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        int rc = 0;
        try {
            reader = std::thread([this] { ReadLoop(); });
        } catch (const std::system_error& e) {
            rc = e.code().value() != 0 ? e.code().value() : EAGAIN;
        } catch (const std::bad_alloc&) {
            rc = ENOMEM;
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return rc;
    }
};

void DeviceCloser::operator()(Device* device) const { delete device; }

namespace {

// Line settings go through termios2, so that any speed can be asked for.
int GetLine(int fd, termios2& line) { return ::ioctl(fd, TCGETS2, &line) == 0 ? 0 : LastErrno(); }
int SetLine(int fd, const termios2& line) { return ::ioctl(fd, TCSETS2, &line) == 0 ? 0 : LastErrno(); }

// Reads the line settings, lets `change` edit them, writes them back at once.
template <typename Change>
int ChangeLine(Device& device, Change change) {
    termios2 line{};
    if (int rc = GetLine(device.fd.Get(), line)) return rc;
    if (int rc = change(line)) return rc;
    return SetLine(device.fd.Get(), line);
}

// The processing that a terminal's line discipline does and a serial
// driver's binary mode does not: the bytes must reach the queue as sent.
// XON/XOFF would swallow the bytes 11 and 13, so it goes too; the line's
// framing, speed, hardware handshaking and modem lines stay as they are.
void MakeRaw(termios2& line) {
    line.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON | IXOFF |
                              IXANY | IMAXBEL);
    line.c_oflag &= ~tcflag_t(OPOST);
    line.c_lflag &= ~tcflag_t(ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE | IEXTEN);
    line.c_cflag |= CREAD | CLOCAL;
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
}

bool SpeedClose(speed_t asked, speed_t got) {
    const double difference = double(asked) > double(got) ? double(asked) - double(got) : double(got) - double(asked);
    return difference <= double(asked) * SpeedTolerance;
}

int ApplyLineSpeed(Device& device, std::int32_t value) {
    const speed_t speed = static_cast<std::uint32_t>(value);
    // Speed 0 means "hang up" to a tty, not a line speed.
    if (speed == 0) return EINVAL;
    termios2 before{};
    if (int rc = GetLine(device.fd.Get(), before)) return rc;
    termios2 line = before;
    line.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    line.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    line.c_ispeed = speed;
    line.c_ospeed = speed;
    if (int rc = SetLine(device.fd.Get(), line)) return rc;
    termios2 check{};
    if (int rc = GetLine(device.fd.Get(), check)) return rc;
    if (SpeedClose(speed, check.c_ospeed) && SpeedClose(speed, check.c_ispeed)) return 0;
    // The driver cannot make this speed: leave the line as it was.
    device.nearestSpeed = check.c_ospeed;
    SetLine(device.fd.Get(), before);
    return EINVAL;
}

int ApplyReceiveBufferSize(Device& device, std::int32_t value) {
    if (value <= 0) return EINVAL;
    std::lock_guard<std::mutex> guard(device.lock);
    device.capacity = std::size_t(value);
    device.dropAllowance = device.capacity;
    device.MadeRoom();
    return 0;
}

int ApplyBreakState(Device& device, std::int32_t value) {
    return ::ioctl(device.fd.Get(), value != 0 ? TIOCSBRK : TIOCCBRK) == 0 ? 0 : LastErrno();
}

// 0: one stop bit; 1: one and a half, which a UART makes only with 5 data
// bits; 2: two, which it makes only with more than 5.
int ApplyStopBitCode(Device& device, std::int32_t value) {
    const unsigned code = static_cast<std::uint32_t>(value) & 0xFFu;
    return ChangeLine(device, [code](termios2& line) {
        const bool fiveBits = (line.c_cflag & CSIZE) == CS5;
        if (code == 0) {
            line.c_cflag &= ~tcflag_t(CSTOPB);
            return 0;
        }
        if ((code == 1 && !fiveBits) || (code == 2 && fiveBits) || code > 2) return EINVAL;
        line.c_cflag |= CSTOPB;
        return 0;
    });
}

// A device without modem lines has nothing to hold inactive.
int DropModemLines(int fd) {
    const int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIC, &lines) == 0) return 0;
    return (errno == ENOTTY || errno == EINVAL) ? 0 : LastErrno();
}

int ApplyHandshakingOff(Device& device, std::int32_t) {
    const int rc = ChangeLine(device, [](termios2& line) {
        line.c_cflag &= ~tcflag_t(CRTSCTS);
        line.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
        return 0;
    });
    return rc != 0 ? rc : DropModemLines(device.fd.Get());
}

// More than 5 bits force one stop bit; 8 or more also switch parity off.
int ApplyDataBits(Device& device, std::int32_t value) {
    static constexpr tcflag_t Sizes[] = {CS5, CS6, CS7, CS8};
    const unsigned bits = static_cast<std::uint32_t>(value) & 0xFFu;
    const std::uint32_t whole = static_cast<std::uint32_t>(value);
    if (bits < 5 || bits > 8) return EINVAL;
    return ChangeLine(device, [&](termios2& line) {
        line.c_cflag = (line.c_cflag & ~tcflag_t(CSIZE)) | Sizes[bits - 5];
        if (whole > 5) line.c_cflag &= ~tcflag_t(CSTOPB);
        if (whole >= 8) {
            line.c_cflag &= ~tcflag_t(PARENB | PARODD | CMSPAR);
            line.c_iflag &= ~tcflag_t(INPCK);
        }
        return 0;
    });
}

using OptionApplier = int (*)(Device&, std::int32_t);

struct OptionEntry {
    PortOption option;
    OptionApplier apply;
};

constexpr OptionEntry OptionTable[] = {
    {PortOption::LineSpeed, ApplyLineSpeed},           {PortOption::ReceiveBufferSize, ApplyReceiveBufferSize},
    {PortOption::BreakState, ApplyBreakState},         {PortOption::StopBitCode, ApplyStopBitCode},
    {PortOption::HandshakingOff, ApplyHandshakingOff}, {PortOption::DataBits, ApplyDataBits},
};

// Exclusive access: flock stops every process that asks for it, root
// included; TIOCEXCL stops later opens by processes that do not ask.
int TakeExclusive(Device& device) {
    const int fd = device.fd.Get();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EBUSY : LastErrno();
    if (::ioctl(fd, TIOCEXCL) == 0) {
        device.exclusive = true;
        return 0;
    }
    return errno == ENOTTY || errno == EINVAL ? 0 : LastErrno();
}

// Raw at once, so that no byte is changed or held back from the first one
// on; a pipe has no line settings and needs none.
int MakeRawAtOpen(int fd) {
    termios2 line{};
    if (GetLine(fd, line) != 0) return errno == ENOTTY || errno == EINVAL ? 0 : LastErrno();
    MakeRaw(line);
    return SetLine(fd, line);
}

// Counts the line errors since the last look, where the driver counts them.
std::uint32_t NewLineErrors(Device& device) {
    LineCounters now;
    if (!ReadLineCounters(device.fd.Get(), now)) return 0;
    const LineCounters before = device.counters;
    const bool known = std::exchange(device.countersKnown, true);
    device.counters = now;
    if (!known) return 0;
    std::uint32_t errors = 0;
    if (now.frame != before.frame) errors |= CE_FRAME_FLAG;
    if (now.overrun != before.overrun) errors |= CE_OVERRUN_FLAG;
    if (now.parity != before.parity) errors |= CE_RXPARITY_FLAG;
    if (now.brk != before.brk) errors |= CE_BREAK_FLAG;
    return errors;
}

}  // namespace

DeviceName ToDeviceName(const std::string& name) { return name.substr(0, MaxNameBytes); }

int DeviceOpen(const DeviceName& name, DeviceHandle& device, DeviceKind& kind) {
    // The record first: running out of memory must not leave a device open.
    DeviceHandle opened;
    try {
        opened.reset(new Device);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    opened->fd = Fd(::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!opened->fd.Valid()) return LastErrno();
    struct stat info{};
    if (::fstat(opened->fd.Get(), &info) != 0) return LastErrno();
    if (S_ISDIR(info.st_mode)) return EISDIR;
    // A disk is no port, whether a file or a whole block device.
    kind = S_ISREG(info.st_mode) || S_ISBLK(info.st_mode) ? DeviceKind::DiskFile : DeviceKind::Other;
    if (kind == DeviceKind::Other) {
        if (int rc = TakeExclusive(*opened)) return rc;
        if (int rc = MakeRawAtOpen(opened->fd.Get())) return rc;
        if (int rc = opened->StartReader()) return rc;
        opened->countersKnown = ReadLineCounters(opened->fd.Get(), opened->counters);
    }
    device = std::move(opened);
    return 0;
}

int DeviceApplyOption(Device& device, PortOption option, std::int32_t value) {
    for (const auto& entry : OptionTable)
        if (entry.option == option) return entry.apply(device, value);
    return EINVAL;
}

int DeviceQueryStatus(Device& device, DeviceStatus& status) {
    const std::uint32_t lineErrors = NewLineErrors(device);
    std::lock_guard<std::mutex> guard(device.lock);
    status.waiting = static_cast<std::uint32_t>(device.queue.size());
    status.errors = std::exchange(device.errors, 0) | lineErrors;
    // A hang-up is an error condition like the others: reported once, and
    // cleared by the query, so that what arrived before it is still counted.
    status.gone = device.hungUp;
    if (device.hungUp && !std::exchange(device.hangUpReported, true)) status.errors |= CE_IOE_FLAG;
    return 0;
}

int DeviceQueryWaiting(Device& device, std::uint32_t& waiting) {
    std::lock_guard<std::mutex> guard(device.lock);
    waiting = static_cast<std::uint32_t>(device.queue.size());
    return 0;
}

int DeviceRead(Device& device, std::uint8_t* into, std::uint32_t want, std::uint32_t& got) {
    std::lock_guard<std::mutex> guard(device.lock);
    got = static_cast<std::uint32_t>(std::min<std::size_t>(want, device.queue.size()));
    std::copy_n(device.queue.begin(), got, into);
    device.queue.erase(device.queue.begin(), device.queue.begin() + got);
    if (got > 0) device.MadeRoom();
    return 0;
}

int DeviceStream(Device& device, ByteSink sink) {
    std::lock_guard<std::mutex> guard(device.lock);
    if (!device.queue.empty() && sink.take) {
        const std::vector<std::uint8_t> queued(device.queue.begin(), device.queue.end());
        sink.take(sink.context, queued.data(), queued.size());
        device.queue.clear();
    }
    device.sink = sink;
    return 0;
}

// The reader thread delivers as bytes arrive: nothing is left to pump.
int DevicePump(Device&) { return 0; }

int DeviceClose(DeviceHandle device) {
    if (!device) return 0;
    // Our own exclusive hold ends with us; nothing else is changed.
    device->Release();
    return device->fd.Close();
}

void DeviceWaitPause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

bool DeviceMayBePresent(const DeviceName& name) {
    struct stat info{};
    return ::stat(name.c_str(), &info) == 0;
}

namespace {

const char* OptionWords(PortOption option) {
    switch (option) {
        case PortOption::LineSpeed: return "set the line speed";
        case PortOption::ReceiveBufferSize: return "set the input queue size";
        case PortOption::BreakState: return "clear the break state";
        case PortOption::StopBitCode: return "set one stop bit";
        case PortOption::HandshakingOff: return "switch handshaking off";
        case PortOption::DataBits: return "set 8 data bits";
    }
    return "set up the port";
}

std::string SystemReason(int error) {
    switch (error) {
        case PortErrorBadName: return "a port name must not be empty or contain * or ?";
        case PortErrorDiskFile: return "a disk file or block device, not a serial port";
        case PortErrorNoMemory: return "out of memory";
        default: return error > 0 ? std::strerror(error) : "error " + std::to_string(error);
    }
}

// What usually helps, for the reasons that have a usual remedy.
std::string Remedy(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return "add yourself to the dialout group (sudo usermod -aG dialout $USER) and log in again";
        case EBUSY:
        case EWOULDBLOCK: return "another program holds the port";
        case ENOENT:
        case ENODEV:
        case ENXIO: return "serialdots --list shows the ports present";
        case ENOTTY: return "it is not a serial port";
        default: return "";
    }
}

void TellUser(const std::string& line) { std::fprintf(stderr, "serialdots: %s\n", line.c_str()); }

}  // namespace

std::string FailureText(const std::string& name, const DeviceFailure& failure, std::uint32_t nearestSpeed) {
    std::string text = name + ": ";
    const auto asked = static_cast<std::uint32_t>(failure.value);
    if (!failure.opening && failure.option == PortOption::LineSpeed && failure.error == EINVAL) {
        if (asked == 0) return text + "cannot set 0 baud: 0 is not a line speed";
        text += "cannot set " + std::to_string(asked) + " baud: the adapter cannot make it";
        if (nearestSpeed != 0) text += "; the nearest it could make is " + std::to_string(nearestSpeed) + " baud";
        return text;
    }
    if (failure.opening)
        text += "cannot open: ";
    else
        text += std::string("cannot ") + OptionWords(failure.option) + ": ";
    text += SystemReason(failure.error);
    const std::string remedy = Remedy(failure.error);
    if (!remedy.empty()) text += "; " + remedy;
    return text;
}

void DeviceTellFailure(const std::string& name, const DeviceFailure& failure) {
    TellUser(FailureText(name, failure, failure.device ? failure.device->nearestSpeed : 0));
}

void DeviceTellGone(const std::string& name) { TellUser(name + ": gone, waiting for it to come back"); }

void DeviceTellBack(const std::string& name) { TellUser(name + ": back"); }
