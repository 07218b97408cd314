// Where the raster and the panes lie in a window of any size: the raster,
// unchanged, shown at the largest whole zoom its share of the client area
// holds, centred there, the panes at their own size right of it and under
// it. At the window's first size, and at the sizes the panes alone give it,
// this is exactly the fixed layout of shell.h. Both shells paint by it and
// map the pointer back by it, so a zoomed point names the raster's pixel.
#pragma once

#include <algorithm>
#include <optional>

#include "shell/shell.h"

// The key that grows the window, by the character typed (both platforms):
// the next whole zoom that the screen holds, and after the largest the
// window's first size again. Once pressed the window can be resized and
// maximised too.
inline constexpr char GrowKeys[] = {'f', 'F'};

struct WindowLayout {
    int zoom;
    int rasterX, rasterY;  // the raster's top-left pixel in the client area
    PanePlace status, hex;
};

// The client area the panes add, right and below.
constexpr int PanesWidth(bool hex) { return ClientWidthWith(hex) - MainClientWidth; }
constexpr int PanesHeight(bool status) { return ClientHeightWith(status) - MainClientHeight; }

// The client area that shows the raster at `zoom` with the panes.
constexpr int ClientWidthAt(int zoom, bool hex) {
    return SurfaceWidth * zoom + MainClientWidth - SurfaceWidth + PanesWidth(hex);
}
constexpr int ClientHeightAt(int zoom, bool status) {
    return SurfaceHeight * zoom + MainClientHeight - SurfaceHeight + PanesHeight(status);
}

constexpr WindowLayout LayoutFor(int clientWidth, int clientHeight, bool status, bool hex) {
    const int roomWidth = clientWidth - PanesWidth(hex), roomHeight = clientHeight - PanesHeight(status);
    const int spareWidth = MainClientWidth - SurfaceWidth, spareHeight = MainClientHeight - SurfaceHeight;
    const int zoom = std::max(1, std::min((roomWidth - spareWidth) / SurfaceWidth, (roomHeight - spareHeight) / SurfaceHeight));
    // Never nearer the edge than at the first size: a window made smaller
    // than that cuts the raster's far side, as it always did.
    const int x = std::max(spareWidth / 2, (roomWidth - SurfaceWidth * zoom) / 2);
    const int y = std::max(spareHeight / 2, (roomHeight - SurfaceHeight * zoom) / 2);
    const int right = x + SurfaceWidth * zoom, bottom = y + SurfaceHeight * zoom;
    return {zoom,
            x,
            y,
            {x + StatusPanePlace.x - spareWidth / 2, bottom + StatusPanePlace.y - MainClientHeight + spareHeight / 2,
             StatusPanePlace.width, StatusPanePlace.height},
            {right + HexPanePlace.x - MainClientWidth + spareWidth / 2, y + HexPanePlace.y - spareHeight / 2,
             HexPanePlace.width, HexPanePlace.height}};
}

struct RasterPoint {
    int x, y;
};

// A client-area point as the raster's pixel under it; nothing off the raster.
constexpr std::optional<RasterPoint> RasterPointAt(const WindowLayout& layout, int x, int y) {
    x -= layout.rasterX;
    y -= layout.rasterY;
    if (x < 0 || y < 0 || x >= SurfaceWidth * layout.zoom || y >= SurfaceHeight * layout.zoom) return std::nullopt;
    return RasterPoint{x / layout.zoom, y / layout.zoom};
}

// A client-area point in a pane's own pixels; nothing outside it.
constexpr std::optional<RasterPoint> PanePointAt(const PanePlace& place, int x, int y) {
    x -= place.x;
    y -= place.y;
    if (x < 0 || y < 0 || x >= place.width || y >= place.height) return std::nullopt;
    return RasterPoint{x, y};
}

// The largest zoom up to `zoom` whose window (client area plus the frame's
// `frameWidth` x `frameHeight`) the screen's usable `screenWidth` x
// `screenHeight` holds; 1 when none does. A pane shown on a grown window
// keeps its zoom where the screen has room for it.
constexpr int FittingZoom(int zoom, bool status, bool hex, int screenWidth, int screenHeight, int frameWidth,
                          int frameHeight) {
    for (; zoom > 1; --zoom)
        if (ClientWidthAt(zoom, hex) + frameWidth <= screenWidth &&
            ClientHeightAt(zoom, status) + frameHeight <= screenHeight)
            break;
    return std::max(zoom, 1);
}

// The zoom the grow key goes to from `zoom`: the next one whose window
// (client area plus the frame's `frameWidth` x `frameHeight`) the screen's
// usable `screenWidth` x `screenHeight` holds, else 1.
constexpr int NextGrowZoom(int zoom, bool status, bool hex, int screenWidth, int screenHeight, int frameWidth,
                           int frameHeight) {
    const int next = zoom + 1;
    return FittingZoom(next, status, hex, screenWidth, screenHeight, frameWidth, frameHeight) == next ? next : 1;
}
