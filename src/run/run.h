// The event handler and the receive cycle: everything the program does at
// run time, driven by the window's events.
#pragma once

#include <cstdint>
#include <optional>
#include <memory>
#include <string>

#include "run/live_frames.h"
#include "shell/messages.h"
#include "words/words.h"

inline constexpr std::uintptr_t PollTimerId = 0xFFFFFEED;
inline constexpr std::uint32_t PollTimerPeriodMs = 250;

LResult MainDialogHandler(WindowHandle window, MessageId message, WParam wParam, LParam lParam);

// Reads the options and opens and configures the port; 1 or 0.
int OpenSerialPort();

// Applies the six settings to the open port in order; false at the first
// failure, which it explains to the user where the platform can.
bool ApplyPortSettings();

// The process-wide state of the shell, readable for tests and tools.
struct ApplicationState {
    WindowHandle MainDialogHandle = nullptr;
    std::int32_t SerialPort = 0;
    Settings settings;
    std::string CaptionTitle;  // the window's title, as read at initialisation
    std::string CaptionBase;
    std::int32_t LastQueueCount = 0;
    std::string ReceivedData;
    bool PortLost = false;  // the device went away; its name is tried again each tick
    bool Headless = false;  // no window: each saved burst is also told on stdout
    std::string Caption;    // the caption last written, without a note that a save failed
    // The live frame mode (FRAME=n), running once the port is open.
    std::unique_ptr<LiveFrames> live;
    std::optional<std::int64_t> LastFrameSavedMs;  // when SAVE last kept a frame (FrameClockMs)
};

// Appended to CaptionBase while a lost port is waited for.
inline constexpr const char* PortLostText = "  (port lost, waiting for it)";

ApplicationState& Application();
