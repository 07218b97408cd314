// Colours, pixel values and the PixelBuffer byte format shared by every surface.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// Colours are 0x00BBGGRR (red in the low byte).
inline constexpr std::uint32_t BackgroundColour = 0x00CDFAFF;
inline constexpr std::uint32_t DotColour = 0x00FF0000;

// A pixel value is 0x00RRGGBB, stored little-endian as B, G, R, reserved.
constexpr std::uint32_t ColourToPixel(std::uint32_t colour) {
    return ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

inline constexpr std::int32_t SurfaceWidth = 600;
inline constexpr std::int32_t SurfaceHeight = 480;
inline constexpr std::size_t PixelBufferHeaderSize = 8;
inline constexpr std::size_t BytesPerPixel = 4;

struct PixelBufferHeader {
    std::int32_t width;
    std::int32_t height;
};

inline void StoreLE32(char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

inline std::uint32_t LoadLE32(const char* at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t(static_cast<unsigned char>(at[i])) << (8 * i);
    return value;
}

// The header of a buffer, or nothing when the buffer is shorter than 8 bytes.
inline std::optional<PixelBufferHeader> ReadPixelBufferHeader(std::string_view buffer) {
    if (buffer.size() < PixelBufferHeaderSize) return std::nullopt;
    return PixelBufferHeader{static_cast<std::int32_t>(LoadLE32(buffer.data())),
                             static_cast<std::int32_t>(LoadLE32(buffer.data() + 4))};
}

// Whether a buffer has positive dimensions and holds every pixel its header
// declares, so that copying it in never reads past its end.
inline bool PixelBufferIsComplete(std::string_view buffer, PixelBufferHeader& header) {
    auto h = ReadPixelBufferHeader(buffer);
    if (!h || h->width <= 0 || h->height <= 0) return false;
    const auto need = std::uint64_t(h->width) * std::uint64_t(h->height) * BytesPerPixel;
    if (need > buffer.size() - PixelBufferHeaderSize) return false;
    header = *h;
    return true;
}
