// Process start and end on Windows.
#include <windows.h>

#include <string>

#include "run/run.h"
#include "run/source_files.h"
#include "shell/shell.h"
#include "shell/startup_win32.h"
#include "start/program.h"
#include "words/words.h"
#include "run/sources.h"

namespace {

constexpr UINT ExitRefused = 255;
constexpr DWORD VersionInfoSize = 148;  // OSVERSIONINFOA
static_assert(sizeof(OSVERSIONINFOA) == VersionInfoSize);

// Only the NT family has what the program needs; anything else is told so.
void RefuseOtherPlatforms() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = VersionInfoSize;
    GetVersionExA(&version);
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) return;
    MessageBoxA(nullptr, "Win98 No Support", nullptr, MB_TASKMODAL | MB_SETFOREGROUND);
    ExitProcess(ExitRefused);
}

// A word whose value cannot be used, or a window that cannot be made: told
// in a message box, the program's one place to say it without a window.
void Tell(const std::string& text) {
    MessageBoxA(nullptr, text.c_str(), "serialdots", MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
}

constexpr UINT ExitBadWord = 2;

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    RefuseOtherPlatforms();
    const wchar_t* commandLine = GetCommandLineW();
    Settings settings = ReadOptions(CommandLineTail(std::wstring_view(commandLine ? commandLine : L"")));
    std::unique_ptr<RecordingWriter> recording;
    if (settings.Refusal.empty()) settings.Refusal = PrepareSourceFiles(settings, recording);
    if (!settings.Refusal.empty()) {
        Tell(settings.Refusal);
        ExitProcess(ExitBadWord);
    }
    RecordProgramModule(GetModuleHandleW(nullptr));
    if (!SetUpThreadState()) ExitProcess(ExitRefused);
    int exitCode = 0;
    {
        Run run(std::move(settings), Output{}, MakePictureSource);
        run.record = std::move(recording);
        exitCode = ProgramMain(run);
        if (exitCode == ExitNoWindow) Tell("serialdots: cannot create the window: " + WindowFailure());
    }
    ReleaseThreadState();
    ExitProcess(UINT(exitCode));
}
