#include "run/run.h"
#include "shell/shell.h"
#include "display/pixel_buffer.h"
#include "display/surface.h"

int ProgramMain() {
    ApplicationState& app = Application();
    app.MainDialogHandle = CreateMainDialog();
    AddGraphicSurface(app.MainDialogHandle);
    ClearSurface(BackgroundColour);
    std::int32_t result = 0;
    RunModal(app.MainDialogHandle, MainDialogHandler, &result);
    return 0;
}
