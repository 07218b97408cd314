#include "display/pixel_store.h"

#include <algorithm>
#include <cstring>

#include "display/pixel_buffer.h"

PixelStore::PixelStore(std::int32_t width, std::int32_t height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      bytes_(std::size_t(width_) * std::size_t(height_) * BytesPerPixel) {}

void PixelStore::Fill(std::uint32_t pixel) {
    if (bytes_.empty()) return;
    std::uint8_t one[BytesPerPixel];
    StoreLE32(reinterpret_cast<char*>(one), pixel);
    // Fill the first row pixel by pixel, then copy rows: a few wide memcpys.
    const std::size_t row = RowBytes();
    for (std::size_t at = 0; at < row; at += BytesPerPixel) std::memcpy(&bytes_[at], one, BytesPerPixel);
    for (std::size_t at = row; at < bytes_.size(); at += row) std::memcpy(&bytes_[at], bytes_.data(), row);
}

std::string PixelStore::CopyOut() const {
    char header[PixelBufferHeaderSize];
    StoreLE32(header, std::uint32_t(width_));
    StoreLE32(header + 4, std::uint32_t(height_));
    // Appending into reserved room copies the pixels once; sizing the string
    // first would zero all of it and then copy over the zeros.
    std::string buffer;
    buffer.reserve(PixelBufferHeaderSize + bytes_.size());
    buffer.append(header, PixelBufferHeaderSize);
    buffer.append(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
    return buffer;
}

bool PixelStore::CopyIn(std::string_view buffer) {
    PixelBufferHeader header{};
    if (!PixelBufferIsComplete(buffer, header) || width_ == 0 || height_ == 0) return false;
    const std::size_t srcRow = std::size_t(header.width) * BytesPerPixel;
    const std::size_t copy = std::min(srcRow, RowBytes());
    const std::int32_t rows = std::min(header.height, height_);
    const char* src = buffer.data() + PixelBufferHeaderSize;
    if (copy == RowBytes() && srcRow == RowBytes()) {
        std::memcpy(bytes_.data(), src, copy * std::size_t(rows));
        return true;
    }
    for (std::int32_t y = 0; y < rows; ++y)
        std::memcpy(&bytes_[std::size_t(y) * RowBytes()], src + std::size_t(y) * srcRow, copy);
    return true;
}
