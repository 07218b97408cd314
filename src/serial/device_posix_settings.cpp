// The line settings of a POSIX device, through the kernel's termios2
// interface, so that any speed can be asked for. <asm/termbits.h> (termios2,
// BOTHER) cannot be mixed with <termios.h>, so this file uses the kernel's
// definitions only.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdint>
#include <iterator>
#include <mutex>

#include "serial/device_posix.h"

namespace {

// How far the speed that the driver reports may lie from the one asked for.
constexpr double SpeedTolerance = 0.03;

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
    // Speed 0 means "hang up" to a tty, not a line speed; below it there is
    // none (the word's number would otherwise reach the driver as a huge one).
    if (value <= 0) return EINVAL;
    const speed_t speed = static_cast<std::uint32_t>(value);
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
    device.queue.SetCapacity(std::size_t(value));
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

struct OptionEntry {
    PortOption option;
    int (*apply)(Device&, std::int32_t);
};

// One row per option, in the enumeration's order: a seventh option without a
// row does not compile.
constexpr OptionEntry OptionTable[] = {
    {PortOption::LineSpeed, ApplyLineSpeed},           {PortOption::ReceiveBufferSize, ApplyReceiveBufferSize},
    {PortOption::BreakState, ApplyBreakState},         {PortOption::StopBitCode, ApplyStopBitCode},
    {PortOption::HandshakingOff, ApplyHandshakingOff}, {PortOption::DataBits, ApplyDataBits},
};
static_assert(OneRowPerOption(OptionTable));

}  // namespace

int ApplyLineOption(Device& device, PortOption option, std::int32_t value) {
    const auto index = std::size_t(option);
    return index < std::size(OptionTable) ? OptionTable[index].apply(device, value) : EINVAL;
}

int MakeRawAtOpen(int fd) {
    termios2 line{};
    if (GetLine(fd, line) != 0) return errno == ENOTTY || errno == EINVAL ? 0 : LastErrno();
    MakeRaw(line);
    return SetLine(fd, line);
}

bool ReadLineCounters(int fd, LineCounters& counters) {
    serial_icounter_struct icount{};
    if (::ioctl(fd, TIOCGICOUNT, &icount) != 0) return false;
    counters = {icount.frame, icount.overrun + icount.buf_overrun, icount.parity, icount.brk};
    return true;
}
