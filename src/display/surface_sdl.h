// What the SDL shell needs of the POSIX surface: its pixels and whether they
// changed. The surface knows nothing of the window: the shell presents the
// store when its change count has moved, at the screen's pace.
#pragma once

#include <cstdint>
#include <optional>

#include "display/painter.h"
#include "display/pixel_buffer.h"
#include "display/pixel_store.h"
#include "display/surface.h"

// The surface's pixels, with any dots shown painted into them first.
const PixelStore& SurfaceStore(GraphicSurface& surface);

// The surface's size, without painting anything.
PixelBufferHeader SurfaceSize(const GraphicSurface& surface);

// The surface's top `rows` rows, `width` pixels of each, onto pixel rows of
// the store's format (a window's): dots shown since the store was last
// painted are painted straight there, so a live frame's pixels are written
// once; otherwise the store's rows are copied. At most the surface's rows
// and width.
void DrawSurfaceOnto(const GraphicSurface& surface, PixelRows onto, std::int32_t width, std::int32_t rows);

// How many times the surface's pixels have changed.
std::uint64_t SurfaceChanges(const GraphicSurface& surface);

// The rows of the surface, from the top, that may have changed since the
// last call: every row below them holds what it held then. A picture that
// replaces one of the same ink (Show's inkRows) changes only the rows
// either has ink on.
std::int32_t TakeChangedRows(GraphicSurface& surface);
// Of those rows, the columns from the left that may have changed since the
// last call (taken with them): a grey or colour frame over one of the same
// kind changes only the columns either has ink in.
std::int32_t TakeChangedColumns(GraphicSurface& surface);

// The same for the current surface (surface.h): null, none or 0 without one.
inline const PixelStore* CurrentPixelStore() {
    GraphicSurface* surface = CurrentSurface();
    return surface ? &SurfaceStore(*surface) : nullptr;
}
inline std::optional<PixelBufferHeader> CurrentSurfaceSize() {
    const GraphicSurface* surface = CurrentSurface();
    return surface ? std::optional(SurfaceSize(*surface)) : std::nullopt;
}
inline void DrawSurfaceOnto(PixelRows onto, std::int32_t width, std::int32_t rows) {
    if (const GraphicSurface* surface = CurrentSurface()) DrawSurfaceOnto(*surface, onto, width, rows);
}
inline std::uint64_t SurfaceChanges() {
    const GraphicSurface* surface = CurrentSurface();
    return surface ? SurfaceChanges(*surface) : 0;
}
inline std::int32_t TakeChangedRows() {
    GraphicSurface* surface = CurrentSurface();
    return surface ? TakeChangedRows(*surface) : 0;
}
