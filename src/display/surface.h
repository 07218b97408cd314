// The graphic surface: the control that shows the pixel store 1:1, and the
// three ways the picture is changed. One implementation per platform
// (surface_gdi.cpp / surface_sdl.cpp); all act on the current surface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A surface of width x height with no window, filled with the button-face
// grey, made current if none is. Used by tests and the headless renderer.
void CreateMemorySurface(std::int32_t width, std::int32_t height);

// Releases the current surface; afterwards the operations act as with none.
void DestroyCurrentSurface();

// Fills the whole surface with a colour (0x00BBGGRR) and repaints it at once.
void ClearSurface(std::uint32_t colour);

// A PixelBuffer copy of the surface, or "" when there is no surface.
std::string ReadPixelBuffer();

// Sets the surface's pixels from a PixelBuffer and repaints it at once;
// nothing happens (and nothing repaints) when no row can be set.
void WritePixelBuffer(std::string_view buffer);
