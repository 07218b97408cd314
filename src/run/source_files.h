// The files that the words name for the source, looked at once at start,
// before a window opens, so that one that cannot be used is refused like
// any other value (exit code 2): the recording to play (replay:FILE), the
// link to make (pty:LINK), and the recording to write (RECORD=FILE), which
// is made here.
#pragma once

#include <memory>
#include <string>

#include "serial/recording.h"
#include "words/settings.h"

// Empty when every file can be used, and then `recording` is the writer
// of RECORD's file (none without RECORD); else the refusal, naming the word.
std::string PrepareSourceFiles(const Settings& settings, std::unique_ptr<RecordingWriter>& recording);
