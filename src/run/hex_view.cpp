#include "run/hex_view.h"

#include <algorithm>
#include <cstdio>

#include "display/inspect.h"
#include "display/pixel_buffer.h"
#include "run/picture_source.h"
#include "run/run.h"
#include "run/run_services.h"
#include "shell/shell.h"

namespace {

// Rows of bytes the pane shows under its first line, which says what is chosen.
constexpr int HexRows = (HexPanePlace.height - PaneMarginY) / PaneLineHeight - 1;

// A printer's page or a label is drawn by its commands: no byte's bits are
// its dots, and the inspector's words are the printer's own.
bool DrawnByBits(Run& run) {
    return !run.source->KeepsPictures() && run.settings.geometry.layout != Layout::EscPos &&
           run.settings.geometry.layout != Layout::Zpl;
}

// The byte and the count of bytes of the pixel under the pointer, or none.
std::optional<ByteAndBit> PointedByte(Run& run) {
    if (!run.view.pointer || !DrawnByBits(run)) return std::nullopt;
    const RasterPoint at = PicturePixel(run.view, *run.view.pointer);
    const std::string& bytes = ShownBytes(run);
    return ByteAtPixel(bytes, GeometryFor(run, bytes), at.x, at.y);
}

// The first row shown keeps `byte` in the pane.
void Reveal(Run& run, std::uint64_t byte) {
    const auto row = std::int64_t(byte / HexBytesPerRow);
    if (row < run.hex.top) run.hex.top = row;
    if (row >= run.hex.top + HexRows) run.hex.top = row - HexRows + 1;
}

void Mark(PaneText& text, std::uint64_t byte, int count, std::int64_t top) {
    for (std::uint64_t b = byte; b < byte + std::uint64_t(std::max(count, 1)); ++b) {
        const std::int64_t line = std::int64_t(b / HexBytesPerRow) - top + 1;
        if (line < 1 || line > HexRows) continue;
        text.marks.push_back({int(line), HexOffsetColumns + int(b % HexBytesPerRow) * 3, 2});
    }
}

void Chose(Run& run, std::optional<std::uint64_t> byte) {
    run.hex.chosen = byte;
    if (byte) Reveal(run, *byte);
    ShowOnScreen(run, ShowSteps::OneStep);
    UpdateHexView(run);
}

}  // namespace

PaneText HexViewText(Run& run) {
    const std::string& bytes = ShownBytes(run);
    PaneText text;
    char line[96];
    if (run.hex.chosen && *run.hex.chosen < bytes.size()) {
        std::snprintf(line, sizeof line, "byte %llu of %zu: 0x%02X", static_cast<unsigned long long>(*run.hex.chosen),
                      bytes.size(), static_cast<unsigned char>(bytes[*run.hex.chosen]));
        text.lines.emplace_back(line);
    } else {
        text.lines.push_back(NumberText(std::int64_t(bytes.size())) + " bytes; a click on one lights its dots");
    }
    const std::int64_t rows = (std::int64_t(bytes.size()) + HexBytesPerRow - 1) / HexBytesPerRow;
    run.hex.top = std::clamp<std::int64_t>(run.hex.top, 0, std::max<std::int64_t>(rows - HexRows, 0));
    for (std::int64_t row = run.hex.top; row < std::min(rows, run.hex.top + HexRows); ++row) {
        std::snprintf(line, sizeof line, "%06llX ", static_cast<unsigned long long>(row * HexBytesPerRow));
        std::string text_line = line;
        for (std::int64_t b = row * HexBytesPerRow; b < std::min<std::int64_t>((row + 1) * HexBytesPerRow, std::int64_t(bytes.size())); ++b) {
            std::snprintf(line, sizeof line, " %02X", static_cast<unsigned char>(bytes[std::size_t(b)]));
            text_line += line;
        }
        text.lines.push_back(text_line);
    }
    if (const auto pointed = PointedByte(run)) Mark(text, pointed->offset, pointed->bytes, run.hex.top);
    if (run.hex.chosen) Mark(text, *run.hex.chosen, 1, run.hex.top);
    return text;
}

void UpdateHexView(Run& run) {
    if (!run.hex.shown || !run.output.window) return;
    // A byte chosen past the end of a shorter burst is let go.
    if (run.hex.chosen && *run.hex.chosen >= ShownBytes(run).size()) run.hex.chosen.reset();
    // With no byte chosen the pane follows the byte under the pointer.
    if (const auto pointed = PointedByte(run); pointed && !run.hex.chosen) Reveal(run, pointed->offset);
    PaneText text = HexViewText(run);
    if (run.hex.drawn && text.lines == run.hex.drawn->lines && text.marks.size() == run.hex.drawn->marks.size() &&
        std::equal(text.marks.begin(), text.marks.end(), run.hex.drawn->marks.begin(),
                   [](const PaneText::Mark& a, const PaneText::Mark& b) {
                       return a.line == b.line && a.first == b.first && a.count == b.count;
                   }))
        return;
    ShowPane(run.output.window, WindowPane::HexView,
             std::make_shared<const std::string>(TextPanePicture(text, HexPanePlace.width, HexPanePlace.height)));
    run.hex.drawn = std::move(text);
}

void ToggleHexView(Run& run) {
    run.hex.shown = !run.hex.shown;
    run.hex.drawn.reset();
    if (run.hex.shown) return UpdateHexView(run);
    const bool lit = run.hex.chosen.has_value();
    run.hex.chosen.reset();
    if (run.output.window) ShowPane(run.output.window, WindowPane::HexView, nullptr);
    if (lit) ShowOnScreen(run, ShowSteps::OneStep);
}

void HexPointer(Run& run, PointerAction action, RasterPoint at) {
    if (!run.hex.shown || action != PointerAction::Press) return;
    const int line = (at.y - PaneMarginY) / PaneLineHeight, column = (at.x - PaneMarginX) / PaneCharWidth - HexOffsetColumns;
    if (at.y < PaneMarginY || at.x < PaneMarginX || line < 1 || line > HexRows || column < 0 || column % 3 == 2) return;
    const std::uint64_t byte = std::uint64_t(run.hex.top + line - 1) * HexBytesPerRow + std::uint64_t(column / 3);
    if (column / 3 >= HexBytesPerRow || byte >= ShownBytes(run).size()) return;
    Chose(run, run.hex.chosen == byte ? std::nullopt : std::optional(byte));
}

bool HexArrow(Run& run, ViewKey key) {
    if (!run.hex.shown || !run.hex.chosen) return false;
    const std::int64_t by = key == ViewKey::Left ? -1 : key == ViewKey::Right ? 1 : key == ViewKey::Up ? -HexBytesPerRow
                            : key == ViewKey::Down                              ? HexBytesPerRow
                                                                                : 0;
    if (by == 0) return false;
    const auto size = std::int64_t(ShownBytes(run).size());
    Chose(run, std::uint64_t(std::clamp<std::int64_t>(std::int64_t(*run.hex.chosen) + by, 0, std::max<std::int64_t>(size - 1, 0))));
    return true;
}

std::vector<RasterPoint> LitPixels(Run& run, const ViewPlace& place, std::int64_t width, std::int64_t height) {
    std::vector<RasterPoint> lit;
    const std::string& bytes = ShownBytes(run);
    if (!run.hex.chosen || *run.hex.chosen >= bytes.size() || !DrawnByBits(run)) return lit;
    const Geometry geometry = GeometryFor(run, bytes);
    const std::uint64_t chosen = *run.hex.chosen;
    // The picture pixels the raster shows, each asked which byte drew it:
    // the inspector's rule, whatever the layout.
    const std::int64_t right = std::min<std::int64_t>(width, place.left + (SurfaceWidth + place.zoom - 1) / place.zoom);
    const std::int64_t bottom = std::min<std::int64_t>(height, place.top + (SurfaceHeight + place.zoom - 1) / place.zoom);
    for (std::int64_t y = std::max<std::int64_t>(place.top, 0); y < bottom; ++y)
        for (std::int64_t x = std::max<std::int64_t>(place.left, 0); x < right; ++x)
            if (const auto found = ByteAtPixel(bytes, geometry, x, y);
                found && chosen >= found->offset && chosen < found->offset + std::uint64_t(found->bytes))
                lit.push_back({int(x), int(y)});
    return lit;
}

std::vector<RasterPoint> LitPixels(Run& run) {
    const PictureBands& picture = ShownPicture(run);
    return LitPixels(run, PlaceView(run.view, picture.width, picture.height), picture.width, picture.height);
}

void LightChosen(Run& run, std::string& raster, const ViewPlace& place) {
    if (!run.hex.chosen) return;
    const PictureBands& picture = ShownPicture(run);
    PixelBufferHeader size{};
    if (!PixelBufferIsComplete(raster, size)) return;
    for (const RasterPoint p : LitPixels(run, place, picture.width, picture.height))
        for (std::int64_t dy = 0; dy < place.zoom; ++dy)
            for (std::int64_t dx = 0; dx < place.zoom; ++dx) {
                const std::int64_t x = (p.x - place.left) * place.zoom + dx, y = (p.y - place.top) * place.zoom + dy;
                if (x < 0 || y < 0 || x >= size.width || y >= size.height) continue;
                char* at = raster.data() + PixelBufferHeaderSize + (std::size_t(y) * std::size_t(size.width) + std::size_t(x)) * BytesPerPixel;
                const bool dot = (LoadLE32(at) & 0xFFFFFFu) == ColourToPixel(DotColour);
                StoreLE32(at, ColourToPixel(dot ? LitDotColour : LitPaperColour));
            }
}
