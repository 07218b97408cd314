// What the SDL shell needs of the POSIX surface: its pixels and whether they
// changed. The surface knows nothing of the window: the shell presents the
// store when its change count has moved, at the screen's pace.
#pragma once

#include <cstdint>

#include "display/pixel_store.h"

// The current surface's pixels, or null when there is no surface.
const PixelStore* CurrentPixelStore();

// How many times the current surface's pixels have changed.
std::uint64_t SurfaceChanges();

// The rows of the current surface, from the top, that may have changed since
// the last call: every row below them holds what it held then. A picture
// that replaces one of the same ink (ShowPicture's inkRows) changes only the
// rows either has ink on.
std::int32_t TakeChangedRows();
