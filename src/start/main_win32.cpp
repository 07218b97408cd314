// Process start and end on Windows.
#include <windows.h>

#include <string>

#include "run/run.h"
#include "words/words.h"
#include "shell/shell.h"
#include "shell/startup_win32.h"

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

// A word whose value cannot be used: told in a message box, and no window.
constexpr UINT ExitBadWord = 2;
void RefuseBadWord(const std::string& refusal) {
    MessageBoxA(nullptr, refusal.c_str(), "serialdots", MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
    ExitProcess(ExitBadWord);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    RefuseOtherPlatforms();
    const wchar_t* commandLine = GetCommandLineW();
    SetOptionText(OptionText(CommandLineTail(std::wstring_view(commandLine ? commandLine : L""))));
    if (const Settings settings = ReadOptions(GetOptionText()); !settings.Refusal.empty())
        RefuseBadWord(settings.Refusal);
    RecordProgramModule(GetModuleHandleW(nullptr));
    if (!SetUpThreadState()) ExitProcess(ExitRefused);
    const int exitCode = ProgramMain();
    Application() = ApplicationState{};
    SetOptionText(OptionText());
    ReleaseThreadState();
    ExitProcess(UINT(exitCode));
}
