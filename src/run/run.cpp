// The event handler: start the poll timer and open the port when the window
// is initialised, take each complete burst on a timer tick, close at the end.
#include "run/run.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "run/saving.h"
#include "shell/shell.h"
#include "display/geometry_dots.h"
#include "display/png.h"
#include "display/surface.h"
#include "serial/port.h"

namespace {

ApplicationState state;

std::string NumberText(std::int32_t value) { return std::to_string(value); }

// The caption without a byte count, after the port was set up or failed.
std::string CaptionBaseFor(bool opened) {
    if (opened)
        return state.CaptionTitle + " - Port: " + state.settings.PortName + " , " + "Baudrate: " +
               NumberText(state.settings.BaudRate);
    return state.CaptionTitle + " - Unable to open Comport: " + state.settings.PortName;
}

void ShowCaption(std::string text) {
    state.Caption = std::move(text);
    WriteCaption(state.MainDialogHandle, state.Caption);
}

void OnInitDialog() {
    // The timer runs whatever the open gives; its first tick comes only once
    // the message loop runs, after this returns.
    StartWindowTimer(state.MainDialogHandle, PollTimerId, PollTimerPeriodMs);
    state.live.reset();
    state.CaptionTitle = ReadCaption(state.MainDialogHandle);
    const bool opened = OpenSerialPort() != 0;
    state.CaptionBase = CaptionBaseFor(opened);
    ShowCaption(state.CaptionBase);
    if (opened && state.settings.frames.bytes > 0)
        state.live = StartLiveFrames(state.MainDialogHandle, state.SerialPort, state.settings.frames,
                                     state.settings.geometry);
}

// The device went away and all it received has been drawn: close it at once,
// so that the system can give its name to the device when it returns.
void LosePort() {
    ClosePort(state.SerialPort);
    state.PortLost = true;
    state.LastQueueCount = 0;
    ShowCaption(state.CaptionBase + PortLostText);
    AnnouncePortGone(state.settings.PortName);
}

// Each tick while the port is lost: look for the name, open it, apply the
// same settings as at start. A device that refuses a setting is taken as at
// start: the failure caption, and it stays open as it is.
void TryPortAgain() {
    if (!PortMayBePresent(state.settings.PortName)) return;
    if (!OpenPort(state.SerialPort, state.settings.PortName)) return;
    state.PortLost = false;
    AnnouncePortBack(state.settings.PortName);
    state.CaptionBase = CaptionBaseFor(ApplyPortSettings());
    ShowCaption(state.CaptionBase);
}

// Without a window, each saved burst is one line on stdout: local time,
// byte count, the picture's file.
void TellSaved(std::chrono::system_clock::time_point when, std::size_t bytes, const std::string& png) {
    const LocalTime t = LocalTimeOf(when);
    std::printf("%04d-%02d-%02d %02d:%02d:%02d.%03d  %zu bytes  %s\n", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.millisecond, bytes, png.c_str());
    std::fflush(stdout);
}

// The picture as shown and the bytes that made it, into `folder`. It runs
// after the picture is on the screen, so saving never delays it; a failure
// is told and never stops the receive cycle.
void SaveShownPicture(const std::string& folder) {
    const auto when = std::chrono::system_clock::now();
    const CaptureResult saved = SaveCapture(folder, state.ReceivedData, PixelBufferToPng(ReadPixelBuffer()), when);
    if (!saved.Saved()) {
        const std::string note = NoteNotSaved(saved.error);
        if (!note.empty()) WriteCaption(state.MainDialogHandle, state.Caption + note);
        return;
    }
    if (state.Headless) TellSaved(when, state.ReceivedData.size(), saved.pngPath);
}

// A burst is complete when the count is non-zero and unchanged over a tick.
void ReceiveCycle() {
    const std::int32_t n = InputQueueCount(state.SerialPort);
    if (n != state.LastQueueCount) {
        state.LastQueueCount = n;
        return;
    }
    if (n <= 0) return;
    state.ReceivedData = ReadPortBytes(state.SerialPort, n);
    // The caption shows the count asked for, even after a short read.
    ShowCaption(state.CaptionBase + "  (" + NumberText(n) + " bytes)");
    DrawBurst(state.ReceivedData, state.settings.geometry);
    state.LastQueueCount = 0;
    if (!state.settings.SaveFolder.empty()) SaveShownPicture(state.settings.SaveFolder);
}

// Each tick: the receive cycle, or the look for a lost port. A port that is
// back is counted from the next tick on, when its reader has taken in what
// was waiting. In the live frame mode frames come without the tick, which
// only updates the frame rate in the caption.
void OnTimer() {
    if (state.live) return ShowFrameRate(*state.live, state.CaptionBase);
    if (state.PortLost) {
        TryPortAgain();
        return;
    }
    ReceiveCycle();
    if (PortGone(state.SerialPort)) LosePort();
}

void OnDestroy() {
    StopWindowTimer(state.MainDialogHandle, PollTimerId);
    if (state.SerialPort != 0) ClosePort(state.SerialPort);
}

// The newest frame drawn; its bytes become the received data, so that
// Ctrl+S saves them with the picture. A stream of frames would fill a disk:
// SAVE keeps at most one frame a second.
void OnFrameReady() {
    if (!state.live) return;
    std::optional<std::string> frame = DrawNewestFrame(*state.live);
    if (!frame) return;
    state.ReceivedData = std::move(*frame);
    if (state.settings.SaveFolder.empty()) return;
    const std::int64_t now = FrameClockMs();
    if (state.LastFrameSavedMs && now - *state.LastFrameSavedMs < 1000) return;
    state.LastFrameSavedMs = now;
    SaveShownPicture(state.settings.SaveFolder);
}

void OnEnterIdle() {
    if (state.live) PumpLiveFrames(state.SerialPort);
}

}  // namespace

ApplicationState& Application() { return state; }

int OpenSerialPort() {
    state.settings = ReadOptions(GetOptionText());
    state.SerialPort = AllocatePortNumber();
    if (!OpenPort(state.SerialPort, state.settings.PortName)) {
        ExplainPortFailure(state.SerialPort, state.settings.PortName, true);
        return 0;
    }
    return ApplyPortSettings() ? 1 : 0;
}

bool ApplyPortSettings() {
    // Each setting reaches the device at once, in this order; the first
    // failure stops the rest but leaves the port open for reading.
    const std::pair<PortOption, std::int32_t> settings[] = {
        {PortOption::LineSpeed, state.settings.BaudRate},
        {PortOption::ReceiveBufferSize, state.settings.QueueBytes},
        {PortOption::BreakState, 0},
        {PortOption::StopBitCode, 0},
        {PortOption::HandshakingOff, 0},
        {PortOption::DataBits, 8},
    };
    for (const auto& [option, value] : settings) {
        if (SetPortOption(state.SerialPort, option, value)) continue;
        ExplainPortFailure(state.SerialPort, state.settings.PortName, false, option, value);
        return false;
    }
    return true;
}

LResult MainDialogHandler(WindowHandle, MessageId message, WParam wParam, LParam) {
    switch (message) {
        case WM_INITDIALOG: OnInitDialog(); break;
        case WM_TIMER: OnTimer(); break;
        // Ctrl+S: the picture shown, into SAVE's folder or the current one.
        case WM_COMMAND:
            if ((wParam & 0xFFFF) == SaveCommandId) SaveShownPicture(state.settings.SaveFolder);
            break;
        case WM_DESTROY: OnDestroy(); break;
        case WM_FRAMEREADY: OnFrameReady(); break;
        case WM_ENTERIDLE: OnEnterIdle(); break;
        default: break;
    }
    // Always unhandled, so the window's default handling (painting the
    // surface, closing on the close command) follows.
    return 0;
}
