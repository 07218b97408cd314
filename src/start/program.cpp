#include "start/program.h"

#include "display/pixel_buffer.h"
#include "display/surface.h"
#include "shell/shell.h"

int ProgramMain(Run& run) {
    const WindowHandle window = CreateMainDialog();
    if (!window) return ExitNoWindow;
    // The window's surface is the shell's; the run draws on it.
    run.output = WindowOutput(window, AddGraphicSurface(window));
    ClearSurface(BackgroundColour);
    std::int32_t result = 0;
    RunModal(window, MainDialogHandler, &run, &result);
    return 0;
}
