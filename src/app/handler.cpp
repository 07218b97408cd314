// The event handler: start the poll timer and open the port when the window
// is initialised, take each complete burst on a timer tick, close at the end.
#include "app/handler.h"

#include <string>
#include <utility>

#include "app/shell.h"
#include "display/geometry_dots.h"
#include "serial/port.h"

namespace {

ApplicationState state;

std::string NumberText(std::int32_t value) { return std::to_string(value); }

void OnInitDialog() {
    // The timer runs whatever the open gives; its first tick comes only once
    // the message loop runs, after this returns.
    StartWindowTimer(state.MainDialogHandle, PollTimerId, PollTimerPeriodMs);
    state.live.reset();
    state.CaptionBase = ReadCaption(state.MainDialogHandle);
    const bool opened = OpenSerialPort() != 0;
    if (opened)
        state.CaptionBase += " - Port: " + state.settings.PortName + " , " + "Baudrate: " +
                             NumberText(state.settings.BaudRate);
    else
        state.CaptionBase += " - Unable to open Comport: " + state.settings.PortName;
    WriteCaption(state.MainDialogHandle, state.CaptionBase);
    if (opened && state.settings.frames.bytes > 0)
        state.live = StartLiveFrames(state.MainDialogHandle, state.SerialPort, state.settings.frames,
                                     state.settings.geometry);
}

// A burst is complete when the count is non-zero and unchanged over a tick.
// In the live frame mode frames come without the tick, which only updates
// the frame rate in the caption.
void OnTimer() {
    if (state.live) return ShowFrameRate(*state.live, state.CaptionBase);
    const std::int32_t n = InputQueueCount(state.SerialPort);
    if (n != state.LastQueueCount) {
        state.LastQueueCount = n;
        return;
    }
    if (n <= 0) return;
    state.ReceivedData = ReadPortBytes(state.SerialPort, n);
    // The caption shows the count asked for, even after a short read.
    WriteCaption(state.MainDialogHandle, state.CaptionBase + "  (" + NumberText(n) + " bytes)");
    DrawBurst(state.ReceivedData, state.settings.geometry);
    state.LastQueueCount = 0;
}

void OnDestroy() {
    StopWindowTimer(state.MainDialogHandle, PollTimerId);
    if (state.SerialPort != 0) ClosePort(state.SerialPort);
}

void OnFrameReady() {
    if (state.live) DrawNewestFrame(*state.live);
}

void OnEnterIdle() {
    if (state.live) PumpLiveFrames(state.SerialPort);
}

}  // namespace

ApplicationState& Application() { return state; }

int OpenSerialPort() {
    state.settings = ReadOptions(GetOptionText());
    state.SerialPort = AllocatePortNumber();
    if (!OpenPort(state.SerialPort, state.settings.PortName)) return 0;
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
    for (const auto& [option, value] : settings)
        if (!SetPortOption(state.SerialPort, option, value)) return 0;
    return 1;
}

LResult MainDialogHandler(WindowHandle, MessageId message, WParam, LParam) {
    switch (message) {
        case WM_INITDIALOG: OnInitDialog(); break;
        case WM_TIMER: OnTimer(); break;
        case WM_DESTROY: OnDestroy(); break;
        case WM_FRAMEREADY: OnFrameReady(); break;
        case WM_ENTERIDLE: OnEnterIdle(); break;
        default: break;
    }
    // Always unhandled, so the window's default handling (painting the
    // surface, closing on the close command) follows.
    return 0;
}
