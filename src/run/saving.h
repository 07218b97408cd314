// Saving what arrived: a burst as the PNG of its picture, as drawn, and its
// raw bytes beside it, in a folder of the user's (SAVE=DIR, Ctrl+S).
//
// The files are named by local time to the millisecond,
//   serialdots-20261213-142501-123.png  and  serialdots-20261213-142501-123.bin,
// so a folder sorts by arrival. Nothing is ever overwritten: a second save in
// the same millisecond gets "-2", then "-3", ... before the extension (which
// a plain sort of names puts before the first one of that millisecond), and
// so does a name that anything else, a link included, already has. Each file
// is written whole under a hidden name of its own (".NAME.part") and only
// then renamed into place (serial/new_file.h); a failed write leaves nothing.
// The folder is made (with its parents) when it is missing. A failure is
// returned as a sentence for the user; it never stops the receive cycle.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};

LocalTime LocalTimeOf(std::chrono::system_clock::time_point when);

// "serialdots-YYYYMMDD-HHMMSS-mmm"
std::string CaptureStem(const LocalTime& time);

struct CaptureResult {
    std::string pngPath;  // the PNG written, when it worked
    std::string error;    // why nothing (or not everything) was saved; empty when it worked
    bool Saved() const { return error.empty(); }
};

// Makes the folder when it is missing and makes and removes a file in it:
// empty when saving there can work, else why not (for the refusal at start).
std::string CheckSaveFolder(const std::string& folder);

// Writes STEM.bin (the burst) and STEM.png (`png`, the picture's file bytes)
// into `folder`; an empty folder name is the current folder. `mark` ends
// the stem ("-cut": the picture is not all of what the bytes drew).
CaptureResult SaveCapture(const std::string& folder, std::string_view burst, std::string_view png,
                          std::chrono::system_clock::time_point when, std::string_view mark = "");

// TEXT=1: the run's log text as STEM.log in `folder`, under the first free
// name, written whole as the captures are. The path, or why not.
CaptureResult SaveTextLog(const std::string& folder, std::string_view text, std::chrono::system_clock::time_point when);
