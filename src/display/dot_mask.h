// A picture of one bit per dot, the step between bytes and pixels.
//
// Bit x % 8 of byte x / 8 of a row is dot x; rows are padded to whole
// 64-bit words, so a row can be read and written a word at a time. Every
// drawing places its dots into a mask (placement.h, dots.h, the printer page
// in escpos.h) and the one painter (painter.h) turns the mask into pixels.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class DotMask {
public:
    DotMask(std::int64_t across, std::int64_t down)
        : across_(std::max<std::int64_t>(across, 0)), down_(std::max<std::int64_t>(down, 0)),
          stride_(std::size_t((across_ + 63) / 64) * 8), bits_(stride_ * std::size_t(down_)) {}

    std::int64_t Across() const { return across_; }
    std::int64_t Down() const { return down_; }
    std::size_t Stride() const { return stride_; }
    std::uint8_t* Row(std::int64_t y) { return bits_.data() + std::size_t(y) * stride_; }
    const std::uint8_t* Row(std::int64_t y) const { return bits_.data() + std::size_t(y) * stride_; }

    bool At(std::int64_t x, std::int64_t y) const { return (Row(y)[x / 8] >> (x % 8) & 1) != 0; }

    // The first n rows dropped; the rest move up.
    void DropTop(std::int64_t n) {
        n = std::clamp<std::int64_t>(n, 0, down_);
        bits_.erase(bits_.begin(), bits_.begin() + std::ptrdiff_t(stride_ * std::size_t(n)));
        down_ -= n;
    }

    // More or fewer rows; new rows have no dots.
    void Resize(std::int64_t down) {
        down_ = std::max<std::int64_t>(down, 0);
        bits_.resize(stride_ * std::size_t(down_));
    }

private:
    std::int64_t across_, down_;
    std::size_t stride_;
    std::vector<std::uint8_t> bits_;
};
