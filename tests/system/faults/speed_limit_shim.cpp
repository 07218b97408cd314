// Loaded into serialdots with LD_PRELOAD, it makes a pseudo-terminal behave
// like a USB serial adapter whose clock divides 3 MHz: the line settings
// read back show the nearest speed 3000000 / n to the one asked for, as such
// a driver reports what it really made.
#include <asm/termbits.h>
#include <dlfcn.h>
#include <sys/ioctl.h>

#include <cstdarg>
#include <cstdint>

namespace {

constexpr std::uint64_t AdapterClock = 3000000;

speed_t Nearest(speed_t asked) {
    if (asked == 0) return 0;
    std::uint64_t divisor = (AdapterClock + asked / 2) / asked;
    if (divisor == 0) divisor = 1;
    return speed_t(AdapterClock / divisor);
}

using IoctlCall = int (*)(int, unsigned long, ...);

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    static const auto next = reinterpret_cast<IoctlCall>(dlsym(RTLD_NEXT, "ioctl"));
    const int rc = next(fd, request, argument);
    if (rc == 0 && request == TCGETS2) {
        auto* line = static_cast<termios2*>(argument);
        line->c_ospeed = Nearest(line->c_ospeed);
        line->c_ispeed = Nearest(line->c_ispeed);
    }
    return rc;
}
