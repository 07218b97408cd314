// What start-up keeps for the program on Windows: the module handle and the
// GUI thread's state (the default window font). Text conversions always use
// the ANSI code page (text/ansi_win32.h).
#pragma once

#include <windows.h>

struct DefaultFont {
    const wchar_t* face;
    WORD points;
    WORD weight;
    BYTE italic;
    BYTE charset;
};

inline constexpr DefaultFont MainDialogFont{L"MS Sans Serif", 8, 400, 0, 0};

struct ThreadState {
    DefaultFont font;
};

// A thread-local slot holding a heap-allocated state; false when either
// cannot be had.
bool SetUpThreadState();
void ReleaseThreadState();
// The calling thread's state, or nullptr before set-up.
const ThreadState* CurrentThreadState();

void RecordProgramModule(HINSTANCE module);
// The recorded module, or the executable's own when none was recorded.
HINSTANCE ProgramModule();
