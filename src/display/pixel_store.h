// A picture in memory: a complete PixelBuffer, 32-bit pixels in the
// PixelBuffer's own byte order, so copying out and in is a plain row copy.
// A finished picture becomes the store without a copy and is shared with
// whoever holds it; a change to a shared store copies it first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class PixelStore {
public:
    PixelStore(std::int32_t width, std::int32_t height);

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }

    // Fills every pixel with one pixel value (0x00RRGGBB).
    void Fill(std::uint32_t pixel);

    // A complete PixelBuffer of the store: header, then rows from the top.
    std::string CopyOut() const { return *buffer_; }

    // Sets pixels from a PixelBuffer: its top-left pixel lands on the store's;
    // what lies beyond the store is dropped, store pixels outside the buffer's
    // rectangle keep their values. A buffer with no pixels, or shorter than
    // its header declares, sets nothing. Returns whether any row was set.
    bool CopyIn(std::string_view buffer);

    // Takes a finished picture as the whole store, without a copy when it is
    // the store's size; otherwise as CopyIn. Returns whether anything was set.
    bool Take(const std::shared_ptr<const std::string>& picture);

    // Rows of Width() pixels, top row first, each pixel B, G, R, reserved.
    const std::uint8_t* Bytes() const;
    std::size_t RowBytes() const { return std::size_t(width_) * 4; }

private:
    std::string& Writable();

    std::int32_t width_;
    std::int32_t height_;
    std::shared_ptr<const std::string> buffer_;
    bool ours_ = false;  // buffer_ was made here, as a string that may change
};
