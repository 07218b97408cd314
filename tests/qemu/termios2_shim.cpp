// termios2 for programs run under qemu-user 7.2 (Debian 12), which does not
// pass the TCGETS2 / TCSETS2 ioctls on (they fail with ENOSYS), nor
// TIOCSBRK / TIOCCBRK, so that the
// ARM builds of the device layer and of the program can be tested on a
// pseudo-terminal. Preloaded into the emulated process only
// (QEMU_SET_ENV=LD_PRELOAD=...); never part of the program.
//
// Everything but the speed goes to the kernel through the classic TCGETS /
// TCSETS. A speed asked for with BOTHER is what a pty would keep anyway: it
// is remembered per pty (the master and the slave share one line) while the
// kernel holds the sentinel B50, and reported back by TCGETS2.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

struct ClassicSpeed {
    unsigned code;
    speed_t speed;
};
constexpr ClassicSpeed kClassicSpeeds[] = {
    {B0, 0},           {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},
    {B150, 150},       {B200, 200},         {B300, 300},         {B600, 600},         {B1200, 1200},
    {B1800, 1800},     {B2400, 2400},       {B4800, 4800},       {B9600, 9600},       {B19200, 19200},
    {B38400, 38400},   {B57600, 57600},     {B115200, 115200},   {B230400, 230400},   {B460800, 460800},
    {B500000, 500000}, {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000},
    {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000},
    {B4000000, 4000000},
};

speed_t SpeedOfCode(unsigned code) {
    for (const ClassicSpeed& entry : kClassicSpeeds)
        if (entry.code == code) return entry.speed;
    return 0;
}

constexpr unsigned kSentinel = B50;
constexpr int kPtys = 4096;

struct Remembered {
    bool set;
    speed_t input;
    speed_t output;
};
Remembered remembered[kPtys];

long RealIoctl(int fd, unsigned long request, void* arg) { return ::syscall(SYS_ioctl, fd, request, arg); }

// The pty number behind a master or a slave descriptor, or -1.
int PtyNumber(int fd) {
    unsigned number = 0;
    if (RealIoctl(fd, TIOCGPTN, &number) == 0) return number < kPtys ? int(number) : -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return -1;
    const unsigned major = major(status.st_rdev);
    if (major < 136 || major > 143) return -1;
    const unsigned number2 = (major - 136) * 256 + minor(status.st_rdev);
    return number2 < kPtys ? int(number2) : -1;
}

int GetLine2(int fd, termios2* line) {
    struct termios classic {};
    if (RealIoctl(fd, TCGETS, &classic) != 0) return -1;
    std::memset(line, 0, sizeof *line);
    std::memcpy(line, &classic, sizeof classic);
    const int pty = PtyNumber(fd);
    const unsigned code = classic.c_cflag & CBAUD;
    if (pty >= 0 && remembered[pty].set && code == kSentinel) {
        line->c_cflag = (line->c_cflag & ~tcflag_t(CBAUD | (CBAUD << IBSHIFT))) | BOTHER | (BOTHER << IBSHIFT);
        line->c_ispeed = remembered[pty].input;
        line->c_ospeed = remembered[pty].output;
        return 0;
    }
    if (pty >= 0) remembered[pty].set = false;  // the kernel's speed is newer
    line->c_ospeed = SpeedOfCode(code);
    const unsigned inputCode = (classic.c_cflag >> IBSHIFT) & CBAUD;
    line->c_ispeed = inputCode != 0 ? SpeedOfCode(inputCode) : line->c_ospeed;
    return 0;
}

int SetLine2(int fd, unsigned long classicRequest, const termios2* line) {
    struct termios classic {};
    std::memcpy(&classic, line, sizeof classic);
    const bool other = (line->c_cflag & CBAUD) == BOTHER || ((line->c_cflag >> IBSHIFT) & CBAUD) == BOTHER;
    if (other) classic.c_cflag = (classic.c_cflag & ~tcflag_t(CBAUD | (CBAUD << IBSHIFT))) | kSentinel;
    if (RealIoctl(fd, classicRequest, &classic) != 0) return -1;
    const int pty = PtyNumber(fd);
    if (pty >= 0) remembered[pty] = {other, line->c_ispeed, line->c_ospeed};
    return 0;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    switch (request) {
        case TCGETS2: return GetLine2(fd, static_cast<termios2*>(arg));
        case TCSETS2: return SetLine2(fd, TCSETS, static_cast<const termios2*>(arg));
        case TCSETSW2: return SetLine2(fd, TCSETSW, static_cast<const termios2*>(arg));
        case TCSETSF2: return SetLine2(fd, TCSETSF, static_cast<const termios2*>(arg));
        // A pty has no break to set; the kernel answers 0 for it.
        case TIOCSBRK:
        case TIOCCBRK:
            if (PtyNumber(fd) >= 0) return 0;
            return int(RealIoctl(fd, request, arg));
        default: return int(RealIoctl(fd, request, arg));
    }
}
