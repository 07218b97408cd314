// A picture in dots, the unit the program draws: one flag per dot, rows from
// the top. The program shows at most VisibleDotColumns x VisibleDotRows.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int VisibleDotColumns = 300;
inline constexpr int VisibleDotRows = 120;

struct DotPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> dots;  // width * height, 1 = dot

    DotPicture() = default;
    DotPicture(int w, int h) : width(w), height(h), dots(std::size_t(w) * std::size_t(h), 0) {}

    bool At(int x, int y) const { return dots[std::size_t(y) * std::size_t(width) + std::size_t(x)] != 0; }
    void Set(int x, int y, bool on = true) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        dots[std::size_t(y) * std::size_t(width) + std::size_t(x)] = on ? 1 : 0;
    }
};
