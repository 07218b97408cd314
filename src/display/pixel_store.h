// An off-screen pixel store in memory, 32-bit pixels in the PixelBuffer's own
// byte order, so copying out and in is a plain row copy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class PixelStore {
public:
    PixelStore(std::int32_t width, std::int32_t height);

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }

    // Fills every pixel with one pixel value (0x00RRGGBB).
    void Fill(std::uint32_t pixel);

    // A complete PixelBuffer of the store: header, then rows from the top.
    std::string CopyOut() const;

    // Sets pixels from a PixelBuffer: its top-left pixel lands on the store's;
    // what lies beyond the store is dropped, store pixels outside the buffer's
    // rectangle keep their values. A buffer with no pixels, or shorter than
    // its header declares, sets nothing. Returns whether any row was set.
    bool CopyIn(std::string_view buffer);

    // Rows of Width() pixels, top row first, each pixel B, G, R, reserved.
    const std::uint8_t* Bytes() const { return bytes_.data(); }
    std::size_t RowBytes() const { return std::size_t(width_) * 4; }

private:
    std::int32_t width_;
    std::int32_t height_;
    std::vector<std::uint8_t> bytes_;
};
