// The event handler and the receive cycle: everything the program does at
// run time, driven by the window's events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/live_frames.h"
#include "app/messages.h"
#include "app/options.h"

inline constexpr std::uintptr_t PollTimerId = 0xFFFFFEED;
inline constexpr std::uint32_t PollTimerPeriodMs = 250;

LResult MainDialogHandler(WindowHandle window, MessageId message, WParam wParam, LParam lParam);

// Reads the options and opens and configures the port; 1 or 0.
int OpenSerialPort();

// The process-wide state of the shell, readable for tests and tools.
struct ApplicationState {
    WindowHandle MainDialogHandle = nullptr;
    std::int32_t SerialPort = 0;
    Settings settings;
    std::string CaptionBase;
    std::int32_t LastQueueCount = 0;
    std::string ReceivedData;
    // The live frame mode (FRAME=n), running once the port is open.
    std::unique_ptr<LiveFrames> live;
};

ApplicationState& Application();
