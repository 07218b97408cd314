#include "display/pixel_store.h"

#include <algorithm>
#include <cstring>

#include "display/pixel_buffer.h"

PixelStore::PixelStore(std::int32_t width, std::int32_t height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
    auto buffer = std::make_shared<std::string>(PixelBufferHeaderSize + std::size_t(width_) * std::size_t(height_) *
                                                                            BytesPerPixel, '\0');
    StoreLE32(buffer->data(), std::uint32_t(width_));
    StoreLE32(buffer->data() + 4, std::uint32_t(height_));
    buffer_ = std::move(buffer);
    ours_ = true;
}

const std::uint8_t* PixelStore::Bytes() const {
    return reinterpret_cast<const std::uint8_t*>(buffer_->data()) + PixelBufferHeaderSize;
}

std::string& PixelStore::Writable() {
    // A picture taken from outside, or shared, is copied first: whoever else
    // holds it keeps it as it was.
    if (!ours_ || buffer_.use_count() > 1) {
        buffer_ = std::make_shared<std::string>(*buffer_);
        ours_ = true;
    }
    // Made here as a changeable string (the constructor or the copy above).
    return const_cast<std::string&>(*buffer_);
}

void PixelStore::Fill(std::uint32_t pixel) {
    if (width_ == 0 || height_ == 0) return;
    char* pixels = Writable().data() + PixelBufferHeaderSize;
    // Fill the first row pixel by pixel, then copy rows: a few wide memcpys.
    const std::size_t row = RowBytes();
    for (std::size_t at = 0; at < row; at += BytesPerPixel) StoreLE32(pixels + at, pixel);
    for (std::size_t at = row; at < row * std::size_t(height_); at += row) std::memcpy(pixels + at, pixels, row);
}

bool PixelStore::CopyIn(std::string_view buffer) {
    PixelBufferHeader header{};
    if (!PixelBufferIsComplete(buffer, header) || width_ == 0 || height_ == 0) return false;
    const std::size_t srcRow = std::size_t(header.width) * BytesPerPixel;
    const std::size_t copy = std::min(srcRow, RowBytes());
    const std::int32_t rows = std::min(header.height, height_);
    const char* src = buffer.data() + PixelBufferHeaderSize;
    char* pixels = Writable().data() + PixelBufferHeaderSize;
    if (copy == RowBytes() && srcRow == RowBytes()) {
        std::memcpy(pixels, src, copy * std::size_t(rows));
        return true;
    }
    for (std::int32_t y = 0; y < rows; ++y)
        std::memcpy(pixels + std::size_t(y) * RowBytes(), src + std::size_t(y) * srcRow, copy);
    return true;
}

bool PixelStore::Take(const std::shared_ptr<const std::string>& picture) {
    if (!picture) return false;
    PixelBufferHeader header{};
    if (PixelBufferIsComplete(*picture, header) && header.width == width_ && header.height == height_ &&
        picture->size() == buffer_->size()) {
        buffer_ = picture;
        ours_ = false;
        return true;
    }
    return CopyIn(*picture);
}
