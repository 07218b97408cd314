// The settings of one run: what the command line's words give, read once at
// start and handed down as one value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/bus.h"
#include "display/geometry.h"

// The live frame mode (FRAME, GAP and SYNC; run/frames.h cuts the stream).
// `bytes` 0: the mode is off.
struct FrameRule {
    std::int64_t bytes = 0;
    std::int64_t gapMs = 50;
    std::string sync;  // the marker's bytes; empty: no marker
    // PIXEL=JPEG, PNG, BMP: each frame is a picture file found by its own
    // markers (codec/frame_finder.h) instead of counted out.
    std::optional<PixelFormat> byMarkers = std::nullopt;
    // TEXT=1: the bytes outside pictures are log text, each line to stdout
    // (text/mixed_stream.h); the pictures are found by their markers:
    // byMarkers, SYNC with FRAME, or base64 blocks named base64Name (B64=).
    bool text = false;
    std::string base64Name = std::string();

    bool operator==(const FrameRule&) const = default;
};

inline constexpr std::int64_t MaxFrameBytes = 16 * 1024 * 1024;
inline constexpr std::int64_t MaxGapMs = 60000;
inline constexpr std::size_t MaxSyncBytes = 16;
inline constexpr std::int32_t MaxQueueBytes = 16 * 1024 * 1024;
inline constexpr std::int32_t DefaultQueueBytes = 20000;
// POS=ESCPOS and POS=ZPL without QUEUE: a receipt with a logo, a label with a
// graphic, is often larger than 20000 bytes.
inline constexpr std::int32_t EscPosQueueBytes = 1024 * 1024;
// XOFF and YOFF at most, and WIDTH and HEIGHT with PANEL at most one more.
inline constexpr std::int32_t MaxPanelOffset = 1023;

// PANEL=name and the words that go with it: the controller between the line
// and the picture (panel/panel.h), its glass and how the module is held.
// `name` empty: no panel.
struct PanelWords {
    std::string name;
    std::int32_t width = 0, height = 0;  // WIDTH, HEIGHT with PANEL: the glass; 0: the panel's own
    std::int32_t xoff = -1, yoff = -1;   // -1: the panel's own
    std::int32_t rotate = 0;

    bool operator==(const PanelWords&) const = default;
};

struct Settings {
    std::string PortName = "COM3";
    std::int32_t BaudRate = 115200;
    // The last word that set BaudRate, as typed, so that a speed the port
    // refuses can be told with how its text was read; empty when none did.
    std::string BaudWord;
    // The words after the first three: the geometry's (display/geometry.h),
    // and QUEUE, the bytes the receive queue holds.
    Geometry geometry;
    std::int32_t QueueBytes = DefaultQueueBytes;
    // SAVE=DIR: the folder every burst is saved to; empty when bursts are
    // not saved. Kept in the letter case typed on POSIX.
    std::string SaveFolder;
    FrameRule frames;
    // RECORD=FILE: what the source delivers, with the time each piece
    // arrived, into FILE (serial/recording.h); empty when nothing is recorded.
    // Kept in the letter case typed on POSIX.
    std::string RecordFile;
    // ANSWER=1: status requests are answered as a ready printer would
    // (printer/status_answers.h); only with POS=ESCPOS or POS=ZPL on listen: or pty.
    bool Answer = false;
    // PORT=capture:FILE: what its wires carry and how they are named (BUS,
    // CLK, MOSI, CS, DC, SCL, SDA, TX, CPOL, CPHA, ADDR, SPEED; BAUD for UART).
    capture::BusOptions bus;
    PanelWords panel;
    // A value that cannot be used, named with what its word allows; empty
    // when every value can be used. The program refuses to start with it.
    std::string Refusal;
    // Lines for the user, where the platform has a place for them (stderr on
    // POSIX): a word that set more than one setting.
    std::vector<std::string> Notes;
};
