// Process start and end on POSIX: the locale, the option text, the display,
// then the program itself.
#include <clocale>
#include <cstdio>
#include <string>

#include "run/headless.h"
#include "run/run.h"
#include "start/info.h"
#include "words/words.h"
#include "shell/shell.h"
#include "shell/shell_sdl.h"

namespace {

// The command-line words are the arguments joined with single spaces.
OptionText JoinArguments(int argc, char** argv) {
    OptionText text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

// The display for the whole run: opened first, closed last.
class DisplaySession {
public:
    bool Open(std::string& reason) { return open_ = OpenDisplay(reason); }
    ~DisplaySession() {
        if (open_) CloseDisplay();
    }

private:
    bool open_ = false;
};

int Fail(const std::string& reason) {
    std::fprintf(stderr, "serialdots: %s\n", reason.c_str());
    return 1;
}

// A word whose value cannot be used: said, and no window.
constexpr int ExitRefused = 2;
int Refuse(const std::string& refusal) {
    std::fprintf(stderr, "serialdots: %s\n(serialdots --help lists the words)\n", refusal.c_str());
    return ExitRefused;
}

}  // namespace

int main(int argc, char** argv) {
    // --help, --version and --list answer on stdout without opening a window.
    if (int code = 0; RunInfoCommand(argc, argv, code)) return code;
    // Before SDL starts, so that captions reach the window manager as the
    // UTF-8 they are.
    std::setlocale(LC_ALL, "");
    SetOptionText(JoinArguments(argc, argv));
    const Settings settings = ReadOptions(GetOptionText());
    if (!settings.Refusal.empty()) return Refuse(settings.Refusal);
    DisplaySession display;
    std::string reason;
    if (!display.Open(reason)) {
        // Without a display, SAVE=DIR still has a use: capture to disk.
        if (settings.SaveFolder.empty()) return Fail(reason);
        std::fprintf(stderr, "serialdots: %s\n", reason.c_str());
        return RunHeadless();
    }
    const int code = ProgramMain();
    // What became of the frames: the caption shows the rate, not the losses.
    if (const auto& live = Application().live) std::fprintf(stderr, "serialdots: %s\n", FrameSummary(live->feed.Counts()).c_str());
    if (!WindowFailure().empty()) return Fail("cannot create the window: " + WindowFailure());
    return code;
}
