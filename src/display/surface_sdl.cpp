// The surface on POSIX: a pixel store in memory. The SDL shell presents it in
// its window when it has changed; without a window (tests, the tools) it is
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
    std::uint64_t changes = 0;
};

std::unique_ptr<Surface> current;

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
    ++current->changes;
}

std::string ReadPixelBuffer() {
    if (!current) return {};
    return current->store.CopyOut();
}

void WritePixelBuffer(std::string_view buffer) {
    if (current && current->store.CopyIn(buffer)) ++current->changes;
}

void ShowPicture(const Picture& picture, ShowSteps) {
    if (current && current->store.Take(picture)) ++current->changes;
}

const PixelStore* CurrentPixelStore() { return current ? &current->store : nullptr; }

std::uint64_t SurfaceChanges() { return current ? current->changes : 0; }
