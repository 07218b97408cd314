// The surface on POSIX: a pixel store in memory. The SDL shell presents it in
// its window when it has changed; without a window (tests, the tools) it is
// the store alone.
#include <algorithm>
#include <cstring>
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
    std::shared_ptr<const PlacedDots> dots;  // shown, and not yet painted into the store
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

// A picture of known ink that replaces one of known ink changes only the
// rows either has ink on.
void ChangedRows(Surface& surface, std::optional<std::int32_t> inkRows) {
    if (!inkRows || !surface.inkRows) {
        ChangedAll(surface);
        surface.inkRows = inkRows;
        return;
    }
    ++surface.changes;
    surface.changedRows = std::clamp(std::max({surface.changedRows, *surface.inkRows, *inkRows}), 0, surface.store.Height());
    surface.inkRows = inkRows;
}

// Dots shown are painted into the store once its pixels are asked for.
void Settle(Surface& surface) {
    if (!surface.dots) return;
    const auto dots = std::exchange(surface.dots, nullptr);
    surface.store.Take(std::make_shared<const std::string>(PaintDots(*dots)));
}

std::unique_ptr<Surface> current;

}  // namespace

void CreateMemorySurface(std::int32_t width, std::int32_t height) {
    if (current) return;
    current = std::make_unique<Surface>(Surface{PixelStore(width, height), nullptr, 0, 0, std::nullopt});
    current->store.Fill(ColourToPixel(ButtonFaceColour));
    current->changedRows = current->store.Height();
}

void DestroyCurrentSurface() { current.reset(); }

void ClearSurface(std::uint32_t colour) {
    if (!current) return;
    current->dots.reset();
    current->store.Fill(ColourToPixel(colour));
    ChangedAll(*current);
}

std::string ReadPixelBuffer() {
    if (!current) return {};
    Settle(*current);
    return current->store.CopyOut();
}

void WritePixelBuffer(std::string_view buffer) {
    if (!current) return;
    Settle(*current);
    if (current->store.CopyIn(buffer)) ChangedAll(*current);
}

void ShowPicture(const Picture& picture, ShowSteps, std::optional<std::int32_t> inkRows) {
    if (!current || !picture) return;
    // Dots not yet painted go into the store first: a smaller picture
    // replaces it only in part, and the part it keeps must be theirs.
    Settle(*current);
    if (!current->store.Take(picture)) return;
    Surface& surface = *current;
    // Taken whole (no copy): the store is the picture, and its ink is known.
    const bool whole =
        surface.store.Bytes() == reinterpret_cast<const std::uint8_t*>(picture->data()) + PixelBufferHeaderSize;
    if (!whole) return ChangedAll(surface);
    ChangedRows(surface, inkRows);
}

void ShowDots(const std::shared_ptr<const PlacedDots>& dots) {
    if (!current || !dots) return;
    Surface& surface = *current;
    // Dots of another size than the surface's land as a picture would.
    if (dots->width != surface.store.Width() || dots->height != surface.store.Height())
        return ShowPicture(std::make_shared<const std::string>(PaintDots(*dots)), ShowSteps::OneStep);
    surface.dots = dots;
    ChangedRows(surface, InkRows(*dots));
}

const PixelStore* CurrentPixelStore() {
    if (!current) return nullptr;
    Settle(*current);
    return &current->store;
}

std::optional<PixelBufferHeader> CurrentSurfaceSize() {
    if (!current) return std::nullopt;
    return PixelBufferHeader{current->store.Width(), current->store.Height()};
}

void DrawSurfaceOnto(PixelRows onto, std::int32_t width, std::int32_t rows) {
    if (!current) return;
    const Surface& surface = *current;
    width = std::clamp(width, 0, surface.store.Width());
    rows = std::clamp(rows, 0, surface.store.Height());
    if (surface.dots) return PaintDotsOnto(*surface.dots, onto, width, rows);
    for (std::int32_t y = 0; y < rows; ++y)
        std::memcpy(onto.pixels + std::size_t(y) * onto.pitch, surface.store.Bytes() + std::size_t(y) * surface.store.RowBytes(),
                    std::size_t(width) * BytesPerPixel);
}

std::uint64_t SurfaceChanges() { return current ? current->changes : 0; }

std::int32_t TakeChangedRows() { return current ? std::exchange(current->changedRows, 0) : 0; }
