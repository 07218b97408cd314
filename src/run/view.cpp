#include "run/view.h"

#include <algorithm>
#include <iterator>

#include "display/pixel_buffer.h"

namespace {

constexpr int RasterWidth = SurfaceWidth, RasterHeight = SurfaceHeight;
// Raster pixels an arrow key or a wheel notch moves the view.
constexpr int ArrowStep = 32;
constexpr int NotchStep = 48;

int ZoomIndex(int zoom) {
    const auto at = std::find(std::begin(ZoomSteps), std::end(ZoomSteps), zoom);
    return at == std::end(ZoomSteps) ? 0 : int(at - std::begin(ZoomSteps));
}

void KeepOnPicture(View& view, std::int64_t width, std::int64_t height) {
    const std::int64_t across = RasterWidth / view.zoom, down = RasterHeight / view.zoom;
    const std::int64_t lowest = std::max<std::int64_t>(0, height - down);
    if (view.followsEnd && view.endIsNewest) view.top = lowest;
    view.left = std::clamp<std::int64_t>(view.left, 0, std::max<std::int64_t>(0, width - across));
    view.top = std::clamp<std::int64_t>(view.top, 0, lowest);
}

// The picture pixel under `at` stays under it.
void ZoomAround(View& view, int steps, RasterPoint at) {
    const int index = std::clamp(ZoomIndex(view.zoom) + steps, 0, int(std::size(ZoomSteps)) - 1);
    const RasterPoint held = PicturePixel(view, at);
    view.zoom = ZoomSteps[index];
    view.left = held.x - at.x / view.zoom;
    view.top = held.y - at.y / view.zoom;
    view.followsEnd = false;
}

void MoveBy(View& view, std::int64_t rasterX, std::int64_t rasterY) {
    const auto step = [&](std::int64_t raster) {
        return raster == 0 ? 0 : raster / view.zoom != 0 ? raster / view.zoom : (raster > 0 ? 1 : -1);
    };
    view.left += step(rasterX);
    view.top += step(rasterY);
    if (rasterY != 0) view.followsEnd = false;
}

RasterPoint Centre() { return {RasterWidth / 2, RasterHeight / 2}; }

bool Moved(const View& before, const View& after) {
    return after.zoom != before.zoom || after.left != before.left || after.top != before.top;
}

}  // namespace

ViewPlace PlaceView(View& view, std::int64_t width, std::int64_t height) {
    KeepOnPicture(view, width, height);
    return {view.left, view.top, view.zoom};
}

bool ShowsAsDrawn(const ViewPlace& place, std::int64_t width, std::int64_t height) {
    return place.zoom == 1 && place.left == 0 && place.top == 0 && width == SurfaceWidth && height == SurfaceHeight;
}

RasterPoint PicturePixel(const View& view, RasterPoint at) {
    return {int(view.left + at.x / view.zoom), int(view.top + at.y / view.zoom)};
}

bool ApplyViewKey(View& view, ViewKey key, std::int64_t width, std::int64_t height) {
    const View before = view;
    const RasterPoint at = view.pointer.value_or(Centre());
    switch (key) {
        case ViewKey::ZoomIn: ZoomAround(view, 1, at); break;
        case ViewKey::ZoomOut: ZoomAround(view, -1, at); break;
        case ViewKey::AsDrawn:
            view = View{};
            view.endIsNewest = before.endIsNewest;
            view.inspecting = before.inspecting;
            view.pointer = before.pointer;
            break;
        case ViewKey::PageUp: MoveBy(view, 0, -RasterHeight); break;
        case ViewKey::PageDown: MoveBy(view, 0, RasterHeight); break;
        case ViewKey::Top:
            view.top = 0;
            view.followsEnd = false;
            break;
        case ViewKey::End:
            view.followsEnd = true;
            if (!view.endIsNewest) view.top = height;  // kept on the picture below
            break;
        case ViewKey::Left: MoveBy(view, -ArrowStep, 0); break;
        case ViewKey::Right: MoveBy(view, ArrowStep, 0); break;
        case ViewKey::Up: MoveBy(view, 0, -ArrowStep); break;
        case ViewKey::Down: MoveBy(view, 0, ArrowStep); break;
        default: return false;
    }
    KeepOnPicture(view, width, height);
    return Moved(before, view);
}

bool ApplyWheel(View& view, int notches, bool zoom, RasterPoint at, std::int64_t width, std::int64_t height) {
    if (notches == 0) return false;
    const View before = view;
    view.pointer = at;
    if (zoom)
        ZoomAround(view, notches, at);
    else
        MoveBy(view, 0, -std::int64_t(notches) * NotchStep);
    KeepOnPicture(view, width, height);
    return Moved(before, view);
}

bool ApplyPointer(View& view, PointerAction action, RasterPoint at, std::int64_t width, std::int64_t height) {
    switch (action) {
        case PointerAction::Leave:
            view.pointer.reset();
            view.grabbed.reset();
            return false;
        case PointerAction::Press:
            view.pointer = view.grabbed = at;
            view.grabbedLeft = view.left;
            view.grabbedTop = view.top;
            return false;
        case PointerAction::Release:
            view.pointer = at;
            view.grabbed.reset();
            return false;
        case PointerAction::Move: break;
    }
    view.pointer = at;
    if (!view.grabbed) return false;
    // A drag pans the picture with the pointer.
    const View before = view;
    view.left = view.grabbedLeft - (at.x - view.grabbed->x) / view.zoom;
    view.top = view.grabbedTop - (at.y - view.grabbed->y) / view.zoom;
    if (view.top != before.top) view.followsEnd = false;
    KeepOnPicture(view, width, height);
    return Moved(before, view);
}
