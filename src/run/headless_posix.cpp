// The headless loop waits in poll on three things: the end signals (through
// a signalfd, so the end always comes between two events), the live frame
// mode's wake (an eventfd the port's thread writes), and the time of the
// next tick or frame.
#include "run/headless.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/shell.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// Frames are drawn at the window's pace at most: a flood costs no more here.
constexpr Ms FrameInterval(1000 / MostPresentsPerSecond);

void Wake(void* eventFd) {
    const std::uint64_t one = 1;
    while (::write(*static_cast<int*>(eventFd), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd_;
};

void Send(Run& run, MessageId message, WParam wParam = 0) { MainDialogHandler(&run, nullptr, message, wParam, 0); }

int MsUntil(Clock::time_point when) {
    const auto left = std::chrono::duration_cast<Ms>(when - Clock::now()).count();
    return int(std::clamp<long long>(left + 1, 0, 1000));
}

}  // namespace

int RunHeadless(Run& run) {
    // The signals are taken by reading them, never by a handler. Blocked
    // before the port's reader thread starts, which inherits the mask.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &endSignals, nullptr);
    Descriptor signals(::signalfd(-1, &endSignals, SFD_CLOEXEC));
    Descriptor wakes(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (signals.fd_ < 0 || wakes.fd_ < 0) {
        TellUser(std::string("cannot wait for signals and frames: ") + std::strerror(errno));
        return 1;
    }
    run.output = Output{nullptr, Wake, &wakes.fd_};
    Send(run, WM_INITDIALOG);
    // What the caption would say, once the port is set up: from here on
    // bursts are taken.
    TellUser("capturing into " + run.save.folder + " without a window" + run.caption.base);
    // Ticks keep their 250 ms rhythm; one that falls behind is not made up.
    const Ms period(PollTimerPeriodMs);
    auto tickDue = Clock::now() + period;
    auto frameDue = Clock::now();
    bool framePending = false;
    for (;;) {
        const auto due = framePending ? std::min(tickDue, frameDue) : tickDue;
        pollfd watched[2] = {{signals.fd_, POLLIN, 0}, {wakes.fd_, POLLIN, 0}};
        if (::poll(watched, 2, MsUntil(due)) < 0 && errno != EINTR) break;
        if (watched[0].revents != 0) break;
        if (watched[1].revents != 0) {
            std::uint64_t count = 0;
            framePending = ::read(wakes.fd_, &count, sizeof count) > 0 || framePending;
        }
        if (framePending && Clock::now() >= frameDue) {
            framePending = false;
            frameDue = Clock::now() + FrameInterval;
            Send(run, WM_FRAMEREADY);
        }
        if (Clock::now() >= tickDue) {
            Send(run, WM_TIMER, PollTimerId);
            tickDue += period;
            if (tickDue < Clock::now()) tickDue = Clock::now() + period;
        }
    }
    Send(run, WM_DESTROY);
    return 0;
}
