#include "printer/bit_rows.h"

#include <algorithm>
#include <array>

namespace printing {

namespace {

// Every bit twice: byte b becomes the 16 bits of Doubled[b].
constexpr std::array<std::uint16_t, 256> Doubled = [] {
    std::array<std::uint16_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k)
            if (b >> k & 1) table[std::size_t(b)] |= std::uint16_t(3u << (2 * k));
    return table;
}();

}  // namespace

void OrBits(std::uint8_t* row, std::int64_t across, std::int64_t x, const std::uint8_t* bits, std::int64_t count) {
    count = std::min(count, across - x);
    for (std::int64_t i = 0; i < count; i += 64) {
        const std::int64_t n = std::min<std::int64_t>(64, count - i);
        std::uint64_t word = LoadWord(bits + i / 8);
        if (n < 64) word &= (1ull << n) - 1;
        if (word == 0) continue;
        const std::int64_t at = x + i;
        const int shift = int(at % 64);
        std::uint8_t* target = row + (at / 64) * 8;
        OrWord(target, word << shift);
        if (shift + n > 64) OrWord(target + 8, word >> (64 - shift));
    }
}

void WidenRow(const std::uint8_t* bits, std::size_t stride, std::int64_t across, int times, std::vector<std::uint8_t>& wide) {
    wide.assign(((std::size_t(across) * std::size_t(times) + 63) / 64 + 1) * 8, 0);
    if (times == 2) {
        for (std::size_t b = 0; b < std::min(stride, std::size_t(across + 7) / 8); ++b) {
            const std::uint16_t pair = Doubled[bits[b]];
            wide[2 * b] = std::uint8_t(pair);
            wide[2 * b + 1] = std::uint8_t(pair >> 8);
        }
        return;
    }
    for (std::int64_t x = 0; x < across; ++x)
        if (BitAt(bits, x))
            for (int k = 0; k < times; ++k) SetBit(wide.data(), x * times + k);
}

RowTarget MaskTarget(DotMask& mask) {
    return {mask.Across(),
            [](void* m, std::int64_t y) -> std::uint8_t* {
                DotMask& target = *static_cast<DotMask*>(m);
                return y >= 0 && y < target.Down() ? target.Row(y) : nullptr;
            },
            &mask};
}

void Stamp(const DotMask& source, std::int64_t first, std::int64_t rows, RowTarget target, std::int64_t x,
           std::int64_t y, DotSize size) {
    if (x < 0) return;
    const std::int64_t across = std::min(source.Across(), (target.across - x + size.width - 1) / size.width);
    if (across <= 0) return;
    std::vector<std::uint8_t> wide;
    for (std::int64_t r = 0; r < rows; ++r) {
        const std::uint8_t* bits = source.Row(first + r);
        if (size.width > 1) {
            WidenRow(bits, source.Stride(), across, size.width, wide);
            bits = wide.data();
        }
        for (int k = 0; k < size.height; ++k)
            if (std::uint8_t* row = target.row(target.context, y + r * size.height + k))
                OrBits(row, target.across, x, bits, across * size.width);
    }
}

DotMask Turned(const DotMask& mask, std::int64_t first, std::int64_t rows, std::int64_t across, std::int64_t shift) {
    DotMask turned(across, rows);
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t x = 0; x + shift < across && x < mask.Across(); ++x)
            if (BitAt(mask.Row(first + r), x)) SetBit(turned.Row(rows - 1 - r), across - 1 - x - shift);
    return turned;
}

void ClearRows(DotMask& mask, std::int64_t first, std::int64_t rows) {
    if (rows > 0) std::fill_n(mask.Row(first), mask.Stride() * std::size_t(rows), std::uint8_t(0));
}
}  // namespace printing
