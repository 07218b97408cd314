// The tests' own packer of grey and colour frame buffers, written from the
// formats' layouts as their datasheets give them, independent of the
// program's format table: the drawing and the sender are both checked
// against it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Channel widths of each format as its datasheets give them; one width for a grey level.
struct PackedFormat {
    const char* name;
    std::vector<int> channels;
};

inline const std::vector<PackedFormat>& Formats() {
    static const std::vector<PackedFormat> formats = {
        {"GRAY2", {2}},   {"GRAY2LE", {2}},      {"GRAY4", {4}},        {"GRAY4LE", {4}},     {"GRAY8", {8}},
        {"RGB332", {3, 3, 2}}, {"RGB565", {5, 6, 5}}, {"RGB565LE", {5, 6, 5}}, {"BGR565", {5, 6, 5}},
        {"BGR565LE", {5, 6, 5}}, {"RGB666", {6, 6, 6}}, {"RGB888", {8, 8, 8}}, {"BGR888", {8, 8, 8}},
    };
    return formats;
}

inline bool Grey(const PackedFormat& f) { return f.channels.size() == 1; }

using Value = std::array<int, 3>;  // r, g, b in the format's widths; a grey level in [0]

// Where the packer put a pixel: its first byte in the burst (after SKIP),
// and for a pixel inside a byte, the shift of its lowest bit.
struct Placed {
    std::uint64_t byte;
    int shift;
};

// One row of pixels as the format stores them. `spare` is the value of the
// bits that are no pixel's: the padding of a last, partly used byte and the
// low 2 bits of each RGB666 byte (set, a drawing of them would show).
inline std::string PackRow(const std::string& name, const std::vector<Value>& row, std::uint64_t rowStart,
                           std::vector<Placed>& placed, bool spare) {
    std::string out;
    auto bytes = [&](std::initializer_list<int> list) {
        placed.push_back({rowStart + out.size(), 0});
        for (int b : list) out += char(b);
    };
    const bool le = name.ends_with("LE");
    if (name.starts_with("GRAY2") || name.starts_with("GRAY4")) {
        const int bits = name[4] == '2' ? 2 : 4, per = 8 / bits;
        out.assign((row.size() + per - 1) / per, spare ? '\xFF' : '\0');
        for (std::size_t x = 0; x < row.size(); ++x) {
            const int slot = int(x % per), shift = le ? slot * bits : 8 - bits - slot * bits;
            unsigned char& b = reinterpret_cast<unsigned char&>(out[x / per]);
            b = (unsigned char)((b & ~(((1 << bits) - 1) << shift)) | (row[x][0] << shift));
            placed.push_back({rowStart + x / per, shift});
        }
        return out;
    }
    for (const Value& v : row) {
        const int r = v[0], g = v[1], b = v[2];
        if (name == "GRAY8") bytes({r});
        if (name == "RGB332") bytes({r << 5 | g << 2 | b});
        if (name == "RGB565") bytes({r << 3 | g >> 3, (g & 7) << 5 | b});
        if (name == "RGB565LE") bytes({(g & 7) << 5 | b, r << 3 | g >> 3});
        if (name == "BGR565") bytes({b << 3 | g >> 3, (g & 7) << 5 | r});
        if (name == "BGR565LE") bytes({(g & 7) << 5 | r, b << 3 | g >> 3});
        if (name == "RGB666") bytes({r << 2 | 3 * spare, g << 2 | 3 * spare, b << 2 | 3 * spare});
        if (name == "RGB888") bytes({r, g, b});
        if (name == "BGR888") bytes({b, g, r});
    }
    return out;
}

// n bits to 8 by writing them out again and again and keeping the first 8.
inline int Wide(int value, int bits) {
    std::string pattern;
    while (pattern.size() < 8)
        for (int k = bits - 1; k >= 0; --k) pattern += (value >> k & 1) ? '1' : '0';
    return std::stoi(pattern.substr(0, 8), nullptr, 2);
}

// The colour the panel shows, as 0x00RRGGBB.
inline std::uint32_t Shown(const PackedFormat& f, Value v, bool invert) {
    if (Grey(f)) {
        const int top = (1 << f.channels[0]) - 1, level = invert ? top - v[0] : v[0];
        const int from[3] = {0xFF, 0xFA, 0xCD}, to[3] = {0x00, 0x00, 0xFF};  // background, dot colour
        std::uint32_t pixel = 0;
        for (int k = 0; k < 3; ++k)
            pixel = pixel << 8 | std::uint32_t(std::lround(from[k] + (to[k] - from[k]) * double(level) / top));
        return pixel;
    }
    std::uint32_t pixel = 0;
    for (int k = 0; k < 3; ++k) {
        const int top = (1 << f.channels[std::size_t(k)]) - 1;
        pixel = pixel << 8 | std::uint32_t(Wide(invert ? top - v[std::size_t(k)] : v[std::size_t(k)], f.channels[std::size_t(k)]));
    }
    return pixel;
}

