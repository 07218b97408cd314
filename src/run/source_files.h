// The files that the words name, looked at once at start, before a window
// opens, so that one that cannot be used is refused like any other value
// (exit code 2): the folder to save into (SAVE=DIR, made here when missing
// and tried with a file made and removed), the recording to play
// (replay:FILE, a plain file), the link to make (pty:LINK), and the
// recording to write (RECORD=FILE, a name nothing has), which is made here.
// A leading "~/" in SAVE and RECORD is the home folder: a shell leaves it
// as it is inside a word.
#pragma once

#include <memory>
#include <string>

#include "serial/recording.h"
#include "words/settings.h"

// Empty when every file can be used, and then `recording` is the writer
// of RECORD's file (none without RECORD) and SAVE's and RECORD's paths are
// the ones used; else the refusal, naming the word.
std::string PrepareSourceFiles(Settings& settings, std::unique_ptr<RecordingWriter>& recording);
