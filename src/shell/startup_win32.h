// What start-up keeps for the program on Windows: the module handle and the
// GUI thread's state (code page of the text conversions, default font).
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
    UINT codePage;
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
