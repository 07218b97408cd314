// The run's handler and the operations it is made of. Each event is one
// short function over the Run; the modes differ only in where a picture's
// bytes come from (a burst taken on a tick, or the newest frame).
#include "run/run.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "display/pixel_buffer.h"
#include "display/picture.h"
#include "display/painter.h"
#include "display/png.h"
#include "run/saving.h"
#include "serial/failure_text.h"
#include "serial/port.h"
#include "shell/shell.h"

namespace {

std::string NumberText(std::int64_t value) { return std::to_string(value); }

// ------------------------------------------------------------------ caption

// The caption without a byte count, after the port was set up or failed.
std::string CaptionBaseFor(const Run& run, bool opened) {
    if (opened)
        return run.caption.title + " - Port: " + run.settings.PortName + " , " + "Baudrate: " +
               NumberText(run.settings.BaudRate);
    return run.caption.title + " - Unable to open Comport: " + run.settings.PortName;
}

// Writes the composed caption; `always`: also when the text is unchanged (a
// burst's caption is written for every burst).
void ShowCaption(Run& run, bool always = true) {
    const std::string text = run.caption.base + run.caption.status + run.caption.note;
    if (!always && text == run.caption.shown) return;
    run.caption.shown = text;
    if (run.output.window) WriteCaption(run.output.window, text);
}

// -------------------------------------------------------------- pictures

// A picture goes to the window; without one it is only kept, for saving.
void Show(Run& run, std::string picture, ShowSteps steps) {
    run.picture = std::make_shared<const std::string>(std::move(picture));
    if (run.output.window) ShowPicture(run.picture, steps);
}

// Without a window, each saved picture is one line on stdout: local time,
// byte count, the picture's file.
void TellSaved(std::chrono::system_clock::time_point when, std::size_t bytes, const std::string& png) {
    const LocalTime t = LocalTimeOf(when);
    std::printf("%04d-%02d-%02d %02d:%02d:%02d.%03d  %zu bytes  %s\n", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.millisecond, bytes, png.c_str());
    std::fflush(stdout);
}

// The picture as shown and the bytes that made it, into `folder`. It runs
// after the picture is shown, so saving never delays it; a failure is told
// and never stops the run.
void SaveShownPicture(Run& run, const std::string& folder) {
    if (run.output.window) PresentNow(run.output.window);
    const auto when = std::chrono::system_clock::now();
    const CaptureResult saved = SaveCapture(folder, run.ReceivedData, PixelBufferToPng(*run.picture), when);
    if (!saved.Saved()) {
        run.caption.note = NoteNotSaved(saved.error);
        if (!run.caption.note.empty()) ShowCaption(run);
        return;
    }
    if (!run.caption.note.empty()) {
        run.caption.note.clear();
        ShowCaption(run);
    }
    if (run.output.Headless()) TellSaved(when, run.ReceivedData.size(), saved.pngPath);
}

// ------------------------------------------------------------------- port

void StartFrames(Run& run);

// The device went away and all it received has been shown: close it at
// once, so that the system can give its name to the device when it returns.
void LosePort(Run& run) {
    ClosePort(run.SerialPort);
    run.PortLost = true;
    run.LastQueueCount = 0;
    if (run.live) run.live->streaming = false;
    run.caption.status = PortLostText;
    run.caption.note.clear();
    ShowCaption(run);
    TellUser(run.settings.PortName + ": gone, waiting for it to come back");
}

// Each tick while the port is lost: look for the name, open it, apply the
// same settings as at start. A device that refuses a setting is taken as at
// start: the failure caption, and it stays open as it is.
void TryPortAgain(Run& run) {
    if (!PortMayBePresent(run.settings.PortName)) return;
    if (!OpenPort(run.SerialPort, run.settings.PortName)) return;
    run.PortLost = false;
    TellUser(run.settings.PortName + ": back");
    run.caption.base = CaptionBaseFor(run, ApplyPortSettings(run));
    run.caption.status.clear();
    ShowCaption(run);
    StartFrames(run);
}

// The live frame mode takes the open port's bytes as they arrive, also on a
// port that refused a setting (as bursts are still read from one). A port
// that will not stream is no source of frames: it is taken as lost and
// looked for again.
void StartFrames(Run& run) {
    if (!run.live || !PortIsOpen(run.SerialPort)) return;
    const ByteSink sink{[](void* feed, const std::uint8_t* bytes, std::size_t count) {
                            static_cast<FrameFeed*>(feed)->Feed(bytes, count, FrameClockMs());
                        },
                        &run.live->feed};
    run.live->streaming = StreamPort(run.SerialPort, sink);
    if (run.live->streaming) return;
    TellUser(run.settings.PortName + ": cannot take its bytes as they arrive (error " + NumberText(LastPortError()) +
             ")");
    LosePort(run);
}

// ------------------------------------------------------------------ events

void OnInitDialog(Run& run, WindowHandle window) {
    // The timer runs whatever the open gives; its first tick comes only once
    // the message loop runs, after this returns.
    if (window) StartWindowTimer(window, PollTimerId, PollTimerPeriodMs);
    run.caption.title = window ? ReadCaption(window) : "";
    run.caption.base = CaptionBaseFor(run, OpenSerialPort(run) != 0);
    ShowCaption(run);
    StartFrames(run);
}

// A burst is complete when the count is non-zero and unchanged over a tick.
void ReceiveCycle(Run& run) {
    const std::int32_t n = InputQueueCount(run.SerialPort);
    if (n != run.LastQueueCount) {
        run.LastQueueCount = n;
        return;
    }
    if (n <= 0) return;
    run.ReceivedData = ReadPortBytes(run.SerialPort, n);
    // The caption shows the count asked for, even after a short read.
    run.caption.status = "  (" + NumberText(n) + " bytes)";
    run.caption.note.clear();
    ShowCaption(run);
    const Geometry& geometry = run.settings.geometry;
    Show(run, DrawPicture(run.ReceivedData, geometry), geometry.exact ? ShowSteps::ClearCopyWrite : ShowSteps::OneStep);
    run.LastQueueCount = 0;
    if (!run.save.folder.empty()) SaveShownPicture(run, run.save.folder);
}

// The frame rate, written when it changed.
void ShowFrameRate(Run& run) {
    if (!run.live->streaming) return;
    run.caption.status = "  (" + NumberText(run.settings.frames.bytes) + " bytes, " +
                         NumberText(run.live->rate.PerSecond(FrameClockMs())) + " frames/s)";
    ShowCaption(run, false);
}

// Each tick: the look for a lost port, or the mode's work, and then whether
// the port has gone. A port that is back is counted from the next tick on,
// when its reader has taken in what was waiting.
void OnTimer(Run& run) {
    if (run.PortLost) return TryPortAgain(run);
    if (run.mode == Mode::Frames)
        ShowFrameRate(run);
    else
        ReceiveCycle(run);
    if (PortGone(run.SerialPort)) LosePort(run);
}

// The newest complete frame, drawn in one step; its bytes become the
// received data, so that Ctrl+S saves them with the picture. A stream of
// frames would fill a disk: SAVE keeps at most one frame a second.
void OnFrameReady(Run& run) {
    if (!run.live) return;
    std::optional<std::string> frame = run.live->feed.TakeNewest();
    if (!frame) return;
    run.ReceivedData = std::move(*frame);
    Show(run, DrawPicture(run.ReceivedData, FrameGeometry(run.settings.geometry)), ShowSteps::OneStep);
    const std::int64_t now = FrameClockMs();
    run.live->rate.Drawn(now);
    if (run.save.folder.empty()) return;
    if (run.save.lastFrameSavedMs && now - *run.save.lastFrameSavedMs < 1000) return;
    run.save.lastFrameSavedMs = now;
    SaveShownPicture(run, run.save.folder);
}

// On Windows the port's bytes are taken on the loop's idle turns.
void OnEnterIdle(Run& run) {
    if (run.live && run.live->streaming) PumpPort(run.SerialPort);
}

void OnDestroy(Run& run, WindowHandle window) {
    if (window) StopWindowTimer(window, PollTimerId);
    if (run.SerialPort != 0) ClosePort(run.SerialPort);
}

}  // namespace

Output WindowOutput(WindowHandle window) {
    return Output{window, [](void* handle) { WakeWindow(static_cast<WindowHandle>(handle)); }, window};
}

Run::Run(Settings words, Output where)
    : settings(std::move(words)), mode(settings.frames.bytes > 0 ? Mode::Frames : Mode::Bursts), output(where),
      picture(std::make_shared<const std::string>(BlankPixelBuffer(SurfaceWidth, SurfaceHeight, BackgroundColour))) {
    save.folder = settings.SaveFolder;
    if (mode == Mode::Frames)
        live = std::make_unique<LiveFrames>(
            settings.frames,
            [](void* run) {
                const Output& out = static_cast<Run*>(run)->output;
                if (out.wake) out.wake(out.wakeContext);
            },
            this);
}

int OpenSerialPort(Run& run) {
    run.SerialPort = AllocatePortNumber();
    if (!OpenPort(run.SerialPort, run.settings.PortName)) {
        TellUser(PortFailureText(run.settings.PortName, LastPortFailure()));
        return 0;
    }
    return ApplyPortSettings(run) ? 1 : 0;
}

bool ApplyPortSettings(Run& run) {
    // Each setting reaches the device at once, in this order; the first
    // failure stops the rest but leaves the port open for reading.
    const std::pair<PortOption, std::int32_t> steps[] = {
        {PortOption::LineSpeed, run.settings.BaudRate},
        {PortOption::ReceiveBufferSize, run.settings.QueueBytes},
        {PortOption::BreakState, 0},
        {PortOption::StopBitCode, 0},
        {PortOption::HandshakingOff, 0},
        {PortOption::DataBits, 8},
    };
    for (const auto& [option, value] : steps) {
        if (SetPortOption(run.SerialPort, option, value)) continue;
        TellUser(PortFailureText(run.settings.PortName, LastPortFailure()));
        return false;
    }
    return true;
}

LResult MainDialogHandler(void* context, WindowHandle window, MessageId message, WParam wParam, LParam) {
    Run& run = *static_cast<Run*>(context);
    switch (message) {
        case WM_INITDIALOG: OnInitDialog(run, window); break;
        case WM_TIMER: OnTimer(run); break;
        // Ctrl+S: the picture shown, into SAVE's folder or the current one.
        case WM_COMMAND:
            if ((wParam & 0xFFFF) == SaveCommandId) SaveShownPicture(run, run.save.folder);
            break;
        case WM_DESTROY: OnDestroy(run, window); break;
        case WM_FRAMEREADY: OnFrameReady(run); break;
        case WM_ENTERIDLE: OnEnterIdle(run); break;
        default: break;
    }
    // Always unhandled, so the window's default handling (painting the
    // surface, closing on the close command) follows.
    return 0;
}

std::optional<std::string> RunSummary(const Run& run) {
    if (!run.live) return std::nullopt;
    return FrameSummary(run.live->feed.Counts());
}
