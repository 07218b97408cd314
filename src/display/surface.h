// The graphic surface: the raster the window shows 1:1, and the ways its
// picture is changed. One implementation per platform (surface_gdi.cpp /
// surface_sdl.cpp); all act on the current surface, the first one made.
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

// A surface of width x height with no window, filled with the button-face
// grey, made current if none is. Used by tests and the tools.
void CreateMemorySurface(std::int32_t width, std::int32_t height);

// Releases the current surface; afterwards the operations act as with none.
void DestroyCurrentSurface();

// Fills the whole surface with a colour (0x00BBGGRR).
void ClearSurface(std::uint32_t colour);

// A PixelBuffer copy of the surface, or "" when there is no surface.
std::string ReadPixelBuffer();

// Sets the surface's pixels from a PixelBuffer: its top-left pixel on the
// surface's, what lies beyond is dropped, pixels outside its rectangle keep
// their values. Nothing happens when no row can be set.
void WritePixelBuffer(std::string_view buffer);

// How a new picture reaches the surface. Windows shows a burst of the
// original drawing in its original steps: cleared to the background, copied
// out and written back, each change repainted at once. Everything else, and
// everything on Linux, replaces the picture in one step, so no blank raster
// is ever shown before it.
// `inkRows`, when known, says that the picture is background from that row
// down (a Painting's, painter.h): a surface may then leave rows that stay
// background in the window as they are.
enum class ShowSteps { OneStep, ClearCopyWrite };
void ShowPicture(const Picture& picture, ShowSteps steps, std::optional<std::int32_t> inkRows = std::nullopt);

// A picture still as dots (painter.h), shown in one step: the same as
// ShowPicture of its painting. The POSIX surface paints it where the window
// shows it, and into its own pixels only when they are asked for.
void ShowDots(const std::shared_ptr<const PlacedDots>& dots);
