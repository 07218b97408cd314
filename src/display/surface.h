// The graphic surface: the raster the window shows 1:1, and the ways its
// picture is changed. One implementation per platform (surface_gdi.cpp /
// surface_sdl.cpp). A surface is an object owned by whoever made it: the
// window's by the shell, which hands it to the run; a windowless one by a
// test or a tool.
//
//   GraphicSurface::Clear / ReadPixels / WritePixels   the three changes
//   GraphicSurface::Show / ShowDots                    a new picture
//   CurrentSurface()                                   the one the shell set
//   ClearSurface, ReadPixelBuffer, WritePixelBuffer,
//   ShowPicture, ShowDots                              the same, on it
//   CreateMemorySurface, DestroyCurrentSurface         a windowless one, the shell's
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "display/painter.h"

// A finished picture: a complete PixelBuffer that nobody changes any more,
// so the surface may keep it as its store without a copy.
using Picture = std::shared_ptr<const std::string>;

// How a new picture reaches the surface. Windows shows a burst of the
// original drawing in its original steps: cleared to the background, copied
// out and written back, each change repainted at once. Everything else, and
// everything on Linux, replaces the picture in one step, so no blank raster
// is ever shown before it.
// `inkRows`, when known, says that the picture is background from that row
// down (a Painting's, painter.h): a surface may then leave rows that stay
// background in the window as they are.
enum class ShowSteps { OneStep, ClearCopyWrite };

class GraphicSurface {
public:
    // A surface of width x height with no window, filled with the button-face
    // grey. Used by tests and the tools, and by the SDL shell for its window.
    static std::unique_ptr<GraphicSurface> Memory(std::int32_t width, std::int32_t height);

    ~GraphicSurface();
    GraphicSurface(const GraphicSurface&) = delete;
    GraphicSurface& operator=(const GraphicSurface&) = delete;

    // Fills the whole surface with a colour (0x00BBGGRR).
    void Clear(std::uint32_t colour);

    // A PixelBuffer copy of the surface, or "" when the platform gives none.
    std::string ReadPixels();

    // Sets the surface's pixels from a PixelBuffer: its top-left pixel on the
    // surface's, what lies beyond is dropped, pixels outside its rectangle
    // keep their values. Nothing happens when no row can be set.
    void WritePixels(std::string_view buffer);

    void Show(const Picture& picture, ShowSteps steps, std::optional<std::int32_t> inkRows = std::nullopt);

    // A picture still as dots (painter.h), shown in one step: the same as
    // Show of its painting. The POSIX surface paints it where the window
    // shows it, and into its own pixels only when they are asked for.
    void ShowDots(const std::shared_ptr<const PlacedDots>& dots);

    // The platform's own: surface_sdl.cpp's or surface_gdi.cpp's, which its
    // header (surface_sdl.h / surface_gdi.h) reaches for the shell.
    struct State;
    State& Own() { return *state_; }
    const State& Own() const { return *state_; }
    explicit GraphicSurface(std::unique_ptr<State> state);

private:
    std::unique_ptr<State> state_;
};

// The current surface: the one the shell set, which is the first it made
// (AddGraphicSurface, shell.h, or CreateMemorySurface); null when there is
// none, or after it was destroyed. The shell keeps it, as it keeps its
// windows: the shell linked in provides these three.
GraphicSurface* CurrentSurface();

// A windowless surface of width x height, kept by the shell; it becomes the
// current surface if there is none, and is not made when there is one.
void CreateMemorySurface(std::int32_t width, std::int32_t height);

// Releases the current surface; afterwards the operations act as with none.
void DestroyCurrentSurface();

// The operations on the current surface, as the window's own steps name
// them: with no current surface they do nothing, and ReadPixelBuffer gives "".
inline void ClearSurface(std::uint32_t colour) {
    if (GraphicSurface* surface = CurrentSurface()) surface->Clear(colour);
}

inline std::string ReadPixelBuffer() {
    GraphicSurface* surface = CurrentSurface();
    return surface ? surface->ReadPixels() : std::string();
}

inline void WritePixelBuffer(std::string_view buffer) {
    if (GraphicSurface* surface = CurrentSurface()) surface->WritePixels(buffer);
}

inline void ShowPicture(const Picture& picture, ShowSteps steps, std::optional<std::int32_t> inkRows = std::nullopt) {
    if (GraphicSurface* surface = CurrentSurface()) surface->Show(picture, steps, inkRows);
}

inline void ShowDots(const std::shared_ptr<const PlacedDots>& dots) {
    if (GraphicSurface* surface = CurrentSurface()) surface->ShowDots(dots);
}
