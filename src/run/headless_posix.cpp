#include "run/headless.h"

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <chrono>

#include "run/run.h"
#include "display/pixel_buffer.h"
#include "display/surface.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits for SIGINT or SIGTERM until `until`; true when one came.
bool WaitForEndSignal(const sigset_t& signals, Clock::time_point until) {
    for (;;) {
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero()) return false;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec wait{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
        if (sigtimedwait(&signals, nullptr, &wait) > 0) return true;
        if (errno != EINTR && errno != EAGAIN) return false;
    }
}

}  // namespace

int RunHeadless() {
    // The two signals are taken by waiting for them, never by a handler, so
    // the end always comes between two ticks. Blocked before the port's
    // reader thread starts, which inherits the mask.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &endSignals, nullptr);

    CreateMemorySurface(SurfaceWidth, SurfaceHeight);
    ClearSurface(BackgroundColour);
    Application().Headless = true;
    MainDialogHandler(nullptr, WM_INITDIALOG, 0, 0);
    // What the caption would say, once the port is set up: from here on
    // bursts are taken.
    const ApplicationState& app = Application();
    std::fprintf(stderr, "serialdots: capturing into %s without a window%s\n", app.settings.SaveFolder.c_str(),
                 app.CaptionBase.c_str());
    // Ticks keep their 250 ms rhythm; one that falls behind is not made up.
    const auto period = std::chrono::milliseconds(PollTimerPeriodMs);
    auto due = Clock::now() + period;
    while (!WaitForEndSignal(endSignals, due)) {
        MainDialogHandler(nullptr, WM_TIMER, PollTimerId, 0);
        due += period;
        if (due < Clock::now()) due = Clock::now() + period;
    }
    MainDialogHandler(nullptr, WM_DESTROY, 0, 0);
    DestroyCurrentSurface();
    return 0;
}
