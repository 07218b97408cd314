// The surface on POSIX: a pixel store in memory. The SDL shell shows it in its
// window through a repaint hook; without a window (tests, the renderer) it is
// the store alone.
#include <memory>

#include "display/pixel_buffer.h"
#include "display/pixel_store.h"
#include "display/surface.h"
#include "display/surface_sdl.h"

namespace {

// The platform's button-face grey, which a new surface shows until cleared.
constexpr std::uint32_t ButtonFaceColour = 0x00F0F0F0;

struct Surface {
    PixelStore store;
};

std::unique_ptr<Surface> current;

struct RepaintHook {
    SurfaceRepaintHook hook = nullptr;
    void* context = nullptr;
} repaint;

// Shows the change at once; a windowless surface has nothing to repaint.
void Refresh() {
    if (repaint.hook) repaint.hook(repaint.context);
}

}  // namespace

void CreateMemorySurface(std::int32_t width, std::int32_t height) {
    if (current) return;
    current = std::make_unique<Surface>(Surface{PixelStore(width, height)});
    current->store.Fill(ColourToPixel(ButtonFaceColour));
}

void DestroyCurrentSurface() { current.reset(); }

void ClearSurface(std::uint32_t colour) {
    if (!current) return;
    current->store.Fill(ColourToPixel(colour));
    Refresh();
}

std::string ReadPixelBuffer() {
    if (!current) return {};
    return current->store.CopyOut();
}

void WritePixelBuffer(std::string_view buffer) {
    if (!current) return;
    if (current->store.CopyIn(buffer)) Refresh();
}

void AttachSurfaceRepaint(SurfaceRepaintHook hook, void* context) { repaint = {hook, context}; }

const PixelStore* CurrentPixelStore() { return current ? &current->store : nullptr; }
