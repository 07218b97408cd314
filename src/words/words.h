// Command-line options: the three settings and how the command line is cut
// into words (the line speed's number reader is app/number_reader.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "run/frames.h"
#include "display/geometry.h"

#if defined(_WIN32)
using OptionChar = wchar_t;  // UTF-16, as GetCommandLineW gives it
#else
using OptionChar = char;  // the bytes of argv, as given
#endif
using OptionText = std::basic_string<OptionChar>;

struct Settings {
    std::string PortName = "COM3";
    std::int32_t BaudRate = 115200;
    std::string Layout = "VERT";
    // The words after the first three: the geometry's (display/geometry.h),
    // and QUEUE, the bytes the receive queue holds.
    Geometry geometry;
    std::int32_t QueueBytes = 20000;
    // SAVE=DIR: the folder every burst is saved to (app/capture.h); empty
    // when bursts are not saved. Kept in the letter case typed on POSIX.
    std::string SaveFolder;
    // FRAME, GAP and SYNC: the live frame mode (app/frames.h); off unless
    // FRAME is given.
    FrameRule frames;
    // A value that cannot be used, named with what its word allows; empty
    // when every value can be used. The program refuses to start with it.
    std::string Refusal;
};

inline constexpr std::int32_t MaxQueueBytes = 16 * 1024 * 1024;
// POS=ESCPOS without QUEUE: a receipt with a logo is often larger than 20000 bytes.
inline constexpr std::int32_t EscPosQueueBytes = 1024 * 1024;

// One word of the command line after the platform's conversion: `upper` is
// the upper-cased byte string that keywords are searched in; `portSource`
// is where the PORT value is taken from (the same text on Windows; the word
// as typed on POSIX, where device paths are case-sensitive).
struct OptionWord {
    std::string upper;
    std::string portSource;
};

// Platform text services (options_win32.cpp / options_posix.cpp).
OptionWord ConvertOptionWord(std::basic_string_view<OptionChar> word);
void UpperCaseBytes(std::string& text);

// The option step: defaults, then every word from first to last.
Settings ReadOptions(std::basic_string_view<OptionChar> optionText);

// The recorded command-line text, set once at start-up.
void SetOptionText(OptionText text);
const OptionText& GetOptionText();

// The command line without the program's own path, cut by the Windows rules
// (leading quote, leading spaces, first character up to a code <= 32).
template <typename Char>
std::basic_string_view<Char> CommandLineTail(std::basic_string_view<Char> line) {
    const Char space = Char(' ');
    std::size_t pos = 0;
    if (line.empty()) return line;
    if (line[0] == Char('"')) {
        std::size_t close = line.find(Char('"'), 1);
        if (close == std::basic_string_view<Char>::npos) return line.substr(line.size());
        pos = close + 1;
        while (pos < line.size() && line[pos] == space) ++pos;
        return line.substr(pos);
    }
    if (line[0] == space) {
        while (pos < line.size() && line[pos] == space) ++pos;
        return line.substr(pos);
    }
    pos = 1;
    while (pos < line.size() && static_cast<std::uint32_t>(line[pos]) > 32) ++pos;
    if (pos < line.size() && line[pos] == space) {
        while (pos < line.size() && line[pos] == space) ++pos;
    }
    return line.substr(pos);
}
