// What the SDL shell needs of the POSIX surface: its pixels and whether they
// changed. The surface knows nothing of the window: the shell presents the
// store when its change count has moved, at the screen's pace.
#pragma once

#include <cstdint>
#include <optional>

#include "display/painter.h"
#include "display/pixel_buffer.h"
#include "display/pixel_store.h"

// The current surface's pixels, or null when there is no surface.
const PixelStore* CurrentPixelStore();

// The current surface's size, without painting anything; none without a
// surface.
std::optional<PixelBufferHeader> CurrentSurfaceSize();

// The current surface's top `rows` rows, `width` pixels of each, onto pixel
// rows of the store's format (a window's): dots shown since the store was
// last painted are painted straight there, so a live frame's pixels are
// written once; otherwise the store's rows are copied. Nothing without a
// surface; at most the surface's rows and width.
void DrawSurfaceOnto(PixelRows onto, std::int32_t width, std::int32_t rows);

// How many times the current surface's pixels have changed.
std::uint64_t SurfaceChanges();

// The rows of the current surface, from the top, that may have changed since
// the last call: every row below them holds what it held then. A picture
// that replaces one of the same ink (ShowPicture's inkRows) changes only the
// rows either has ink on.
std::int32_t TakeChangedRows();
