// How a window shows the POSIX surface. The surface knows nothing of the
// window shell: the shell attaches a repaint hook, which the surface calls
// synchronously after every change, and paints from the store when asked.
#pragma once

#include "display/pixel_store.h"

using SurfaceRepaintHook = void (*)(void* context);

// Every later change of the current surface calls `hook(context)` before
// the changing operation returns. A null hook detaches.
void AttachSurfaceRepaint(SurfaceRepaintHook hook, void* context);

// The current surface's pixels, or null when there is no surface.
const PixelStore* CurrentPixelStore();
