// Process start and end on POSIX: the words, read once; the display; then
// the run, in the window or, without a display but with SAVE, headless.
#include <clocale>
#include <cstdio>
#include <string>

#include "run/headless.h"
#include "run/run.h"
#include "run/source_files.h"
#include "shell/shell.h"
#include "shell/shell_sdl.h"
#include "start/info.h"
#include "start/program.h"
#include "words/words.h"
#include "run/sources.h"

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

constexpr int ExitNoDisplay = 1;
// A word whose value cannot be used: said, and no window.
constexpr int ExitRefused = 2;

int Refuse(const std::string& refusal) {
    TellUser(refusal);
    std::fprintf(stderr, "(serialdots --help lists the words)\n");
    return ExitRefused;
}

// What became of the frames: the caption shows the rate, not the losses.
int Finish(const Run& run, int code) {
    if (const auto summary = RunSummary(run)) TellUser(*summary);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // --help, --version and --list answer on stdout without opening a window.
    if (int code = 0; RunInfoCommand(argc, argv, code)) return code;
    // Before SDL starts, so that captions reach the window manager as the
    // UTF-8 they are.
    std::setlocale(LC_ALL, "");
    const OptionText words = JoinArguments(argc, argv);
    Settings settings = ReadOptions(words);
    if (!settings.Refusal.empty()) return Refuse(settings.Refusal);
    std::unique_ptr<RecordingWriter> recording;
    if (const std::string refusal = PrepareSourceFiles(settings, recording); !refusal.empty()) return Refuse(refusal);
    for (const std::string& note : settings.Notes) TellUser(note);
    DisplaySession display;
    std::string reason;
    if (!display.Open(reason)) {
        TellUser(reason);
        // Without a display, SAVE=DIR still has a use: capture to disk.
        if (settings.SaveFolder.empty()) return ExitNoDisplay;
        Run run(std::move(settings), Output{}, MakePictureSource);
        run.record = std::move(recording);
        return Finish(run, RunHeadless(run));
    }
    Run run(std::move(settings), Output{}, MakePictureSource);
    run.record = std::move(recording);
    const int code = ProgramMain(run);
    if (code == ExitNoWindow) TellUser("cannot create the window: " + WindowFailure());
    return Finish(run, code);
}
