// What the user has done to the view of the picture: the window as an
// instrument. Until the user zooms, scrolls or pans, the picture is shown as
// drawn; after that, zoomed in whole steps around the pointer, scrolled or
// panned, and always kept on the picture. A picture taller than the raster
// (a printer's page) follows its newest rows unless the user has scrolled
// away. Plain values and functions: the run holds one View.
#pragma once

#include <cstdint>
#include <optional>

#include "display/viewport.h"
#include "shell/messages.h"

inline constexpr int ZoomSteps[] = {1, 2, 3, 4, 6, 8, 12, 16};

struct RasterPoint {
    int x;
    int y;
};

struct View {
    int zoom = 1;
    std::int64_t left = 0, top = 0;  // the picture pixel at the raster's top-left
    bool followsEnd = true;          // a tall picture shows its newest rows
    // Whether a tall picture's newest rows are its news (a printer's roll);
    // otherwise (a burst or frame drawn whole) it is shown from its top,
    // and End goes to its bottom once.
    bool endIsNewest = true;
    bool inspecting = false;
    std::optional<RasterPoint> pointer;  // over the surface
    std::optional<RasterPoint> grabbed;  // where a drag started
    std::int64_t grabbedLeft = 0, grabbedTop = 0;
};

// The place to show a picture of width x height on the raster, with the
// view kept on the picture; the view takes the place it gives.
ViewPlace PlaceView(View& view, std::int64_t width, std::int64_t height);

// Whether a picture of width x height, at the place given, is shown as
// drawn: the raster's size, whole, at zoom 1; the window can take it as it is.
bool ShowsAsDrawn(const ViewPlace& place, std::int64_t width, std::int64_t height);

// The picture pixel under a point of the raster.
RasterPoint PicturePixel(const View& view, RasterPoint at);

// A key, a wheel or the pointer, applied to the view of a picture of
// width x height. Return whether what is shown changes.
bool ApplyViewKey(View& view, ViewKey key, std::int64_t width, std::int64_t height);
bool ApplyWheel(View& view, int notches, bool zoom, RasterPoint at, std::int64_t width, std::int64_t height);
bool ApplyPointer(View& view, PointerAction action, RasterPoint at, std::int64_t width, std::int64_t height);
