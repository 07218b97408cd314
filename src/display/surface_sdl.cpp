// The surface on POSIX: a pixel store in memory. The SDL shell presents it in
// its window when it has changed; without a window (tests, the tools) it is
// the store alone. Each surface is an object of its maker's; nothing here is
// process-wide.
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

}  // namespace

struct GraphicSurface::State {
    PixelStore store;
    std::shared_ptr<const PlacedDots> dots;  // shown, and not yet painted into the store
    std::uint64_t changes = 0;
    std::int32_t changedRows = 0;        // since TakeChangedRows
    std::int32_t changedColumns = 0;     // of them, since TakeChangedColumns
    std::optional<std::int32_t> inkRows;  // the store is background from this row down
    std::optional<std::int32_t> inkColumns;  // ... and right of this column
};

namespace {

using Surface = GraphicSurface::State;

// Any change to the store whose rows are not known: all of them.
void ChangedAll(Surface& surface) {
    ++surface.changes;
    surface.changedRows = surface.store.Height();
    surface.changedColumns = surface.store.Width();
    surface.inkRows.reset();
    surface.inkColumns.reset();
}

// A picture of known ink that replaces one of known ink changes only the
// rows either has ink on, and of them only the columns either has ink in
// (all of them where a picture's columns are not known).
void ChangedRows(Surface& surface, std::optional<std::int32_t> inkRows,
                 std::optional<std::int32_t> inkColumns = std::nullopt) {
    if (!inkRows || !surface.inkRows) {
        ChangedAll(surface);
        surface.inkRows = inkRows;
        surface.inkColumns = inkColumns;
        return;
    }
    ++surface.changes;
    const std::int32_t width = surface.store.Width();
    surface.changedRows = std::clamp(std::max({surface.changedRows, *surface.inkRows, *inkRows}), 0, surface.store.Height());
    surface.changedColumns = std::clamp(
        std::max({surface.changedColumns, surface.inkColumns.value_or(width), inkColumns.value_or(width)}), 0, width);
    surface.inkRows = inkRows;
    surface.inkColumns = inkColumns;
}

// Dots shown are painted into the store once its pixels are asked for.
void Settle(Surface& surface) {
    if (!surface.dots) return;
    const auto dots = std::exchange(surface.dots, nullptr);
    surface.store.Take(std::make_shared<const std::string>(PaintDots(*dots)));
}

}  // namespace

GraphicSurface::GraphicSurface(std::unique_ptr<State> state) : state_(std::move(state)) {}

GraphicSurface::~GraphicSurface() = default;

std::unique_ptr<GraphicSurface> GraphicSurface::Memory(std::int32_t width, std::int32_t height) {
    auto state = std::make_unique<State>(State{PixelStore(width, height), nullptr, 0, 0, 0, std::nullopt, std::nullopt});
    state->store.Fill(ColourToPixel(ButtonFaceColour));
    state->changedRows = state->store.Height();
    state->changedColumns = state->store.Width();
    return std::make_unique<GraphicSurface>(std::move(state));
}

void GraphicSurface::Clear(std::uint32_t colour) {
    state_->dots.reset();
    state_->store.Fill(ColourToPixel(colour));
    ChangedAll(*state_);
}

std::string GraphicSurface::ReadPixels() {
    Settle(*state_);
    return state_->store.CopyOut();
}

void GraphicSurface::WritePixels(std::string_view buffer) {
    Settle(*state_);
    if (state_->store.CopyIn(buffer)) ChangedAll(*state_);
}

void GraphicSurface::Show(const Picture& picture, ShowSteps, std::optional<std::int32_t> inkRows) {
    if (!picture) return;
    Surface& surface = *state_;
    // Dots not yet painted go into the store first: a smaller picture
    // replaces it only in part, and the part it keeps must be theirs.
    Settle(surface);
    if (!surface.store.Take(picture)) return;
    // Taken whole (no copy): the store is the picture, and its ink is known.
    const bool whole =
        surface.store.Bytes() == reinterpret_cast<const std::uint8_t*>(picture->data()) + PixelBufferHeaderSize;
    if (!whole) return ChangedAll(surface);
    ChangedRows(surface, inkRows);
}

void GraphicSurface::ShowDots(const std::shared_ptr<const PlacedDots>& dots) {
    if (!dots) return;
    Surface& surface = *state_;
    // Dots of another size than the surface's land as a picture would.
    if (dots->width != surface.store.Width() || dots->height != surface.store.Height())
        return Show(std::make_shared<const std::string>(PaintDots(*dots)), ShowSteps::OneStep);
    surface.dots = dots;
    ChangedRows(surface, InkRows(*dots), InkColumns(*dots));
}

const PixelStore& SurfaceStore(GraphicSurface& surface) {
    Settle(surface.Own());
    return surface.Own().store;
}

PixelBufferHeader SurfaceSize(const GraphicSurface& surface) {
    return PixelBufferHeader{surface.Own().store.Width(), surface.Own().store.Height()};
}

void DrawSurfaceOnto(const GraphicSurface& of, PixelRows onto, std::int32_t width, std::int32_t rows) {
    const Surface& surface = of.Own();
    width = std::clamp(width, 0, surface.store.Width());
    rows = std::clamp(rows, 0, surface.store.Height());
    if (surface.dots) return PaintDotsOnto(*surface.dots, onto, width, rows);
    for (std::int32_t y = 0; y < rows; ++y)
        std::memcpy(onto.pixels + std::size_t(y) * onto.pitch, surface.store.Bytes() + std::size_t(y) * surface.store.RowBytes(),
                    std::size_t(width) * BytesPerPixel);
}

std::uint64_t SurfaceChanges(const GraphicSurface& surface) { return surface.Own().changes; }

std::int32_t TakeChangedRows(GraphicSurface& surface) { return std::exchange(surface.Own().changedRows, 0); }

std::int32_t TakeChangedColumns(GraphicSurface& surface) { return std::exchange(surface.Own().changedColumns, 0); }
