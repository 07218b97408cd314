// A picture in colour, for the grey and colour formats (PIXEL=...): one
// 0xRRGGBB value a pixel, rows from the top.
#pragma once

#include <cstdint>
#include <vector>

struct ColourPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;  // width * height

    ColourPicture() = default;
    ColourPicture(int w, int h, std::uint32_t fill = 0xFFFFFF)
        : width(w), height(h), rgb(std::size_t(w) * std::size_t(h), fill) {}

    std::uint32_t At(int x, int y) const { return rgb[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    void Set(int x, int y, std::uint32_t colour) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        rgb[std::size_t(y) * std::size_t(width) + std::size_t(x)] = colour;
    }
};
