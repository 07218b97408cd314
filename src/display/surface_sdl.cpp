// The surface on POSIX: a pixel store in memory. The SDL shell presents it in
// its window when it has changed; without a window (tests, the tools) it is
// the store alone.
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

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
    std::int32_t changedRows = 0;        // since TakeChangedRows
    std::optional<std::int32_t> inkRows;  // the store is background from this row down
};

// Any change to the store whose rows are not known: all of them.
void ChangedAll(Surface& surface) {
    ++surface.changes;
    surface.changedRows = surface.store.Height();
    surface.inkRows.reset();
}

std::unique_ptr<Surface> current;

}  // namespace

void CreateMemorySurface(std::int32_t width, std::int32_t height) {
    if (current) return;
    current = std::make_unique<Surface>(Surface{PixelStore(width, height), 0, 0, std::nullopt});
    current->store.Fill(ColourToPixel(ButtonFaceColour));
    current->changedRows = current->store.Height();
}

void DestroyCurrentSurface() { current.reset(); }

void ClearSurface(std::uint32_t colour) {
    if (!current) return;
    current->store.Fill(ColourToPixel(colour));
    ChangedAll(*current);
}

std::string ReadPixelBuffer() {
    if (!current) return {};
    return current->store.CopyOut();
}

void WritePixelBuffer(std::string_view buffer) {
    if (current && current->store.CopyIn(buffer)) ChangedAll(*current);
}

void ShowPicture(const Picture& picture, ShowSteps, std::optional<std::int32_t> inkRows) {
    if (!current || !current->store.Take(picture)) return;
    Surface& surface = *current;
    // Taken whole (no copy): the store is the picture, and its ink is known.
    const bool whole =
        surface.store.Bytes() == reinterpret_cast<const std::uint8_t*>(picture->data()) + PixelBufferHeaderSize;
    if (!whole || !inkRows || !surface.inkRows) {
        ChangedAll(surface);
        if (whole) surface.inkRows = inkRows;
        return;
    }
    ++surface.changes;
    surface.changedRows = std::clamp(std::max({surface.changedRows, *surface.inkRows, *inkRows}), 0, surface.store.Height());
    surface.inkRows = inkRows;
}

const PixelStore* CurrentPixelStore() { return current ? &current->store : nullptr; }

std::uint64_t SurfaceChanges() { return current ? current->changes : 0; }

std::int32_t TakeChangedRows() { return current ? std::exchange(current->changedRows, 0) : 0; }
