// Rows of bits, the printer's drawing material: a sheet of paper, a line
// being composed, a glyph or an image are DotMasks, and these put one onto
// another. Nothing here knows a printer language.
//   LoadWord, OrWord, SetBit, BitAt   one word or one bit of a row
//   OrBits                            a run of bits into a row, from dot x on
//   WidenRow                          a row with every dot n dots wide
//   RowTarget, MaskTarget             where stamped rows go (a mask, a roll)
//   Stamp                             rows of a mask onto a target, each dot w x h
//   Turned                            rows of a mask turned by 180 degrees
//   ClearRows                         rows of a mask blank again
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/dot_mask.h"
#include "printer/dot_size.h"

// Rows of bits are read and written as little-endian 64-bit words.
static_assert(std::endian::native == std::endian::little);

namespace printing {

inline std::uint64_t LoadWord(const std::uint8_t* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}

inline void OrWord(std::uint8_t* at, std::uint64_t bits) {
    const std::uint64_t word = LoadWord(at) | bits;
    std::memcpy(at, &word, 8);
}

inline void SetBit(std::uint8_t* row, std::int64_t x) { row[x / 8] |= std::uint8_t(1u << (x % 8)); }

inline bool BitAt(const std::uint8_t* row, std::int64_t x) { return (row[x / 8] >> (x % 8) & 1) != 0; }

// Where stamped rows go: a row of the target, or nothing where it is cut.
struct RowTarget {
    std::int64_t across;
    std::uint8_t* (*row)(void* context, std::int64_t y);
    void* context;
};

// ORs `count` bits of a row padded to whole words into `row` (`across`
// dots wide, padded likewise) from dot x on; bits past `across` are dropped.
void OrBits(std::uint8_t* row, std::int64_t across, std::int64_t x, const std::uint8_t* bits, std::int64_t count);

// A row with every dot `times` dots wide, into `wide` (padded to words).
void WidenRow(const std::uint8_t* bits, std::size_t stride, std::int64_t across, int times, std::vector<std::uint8_t>& wide);

RowTarget MaskTarget(DotMask& mask);

// ORs rows first .. first + rows - 1 of `source` into the target at (x, y),
// each dot size.width x size.height.
void Stamp(const DotMask& source, std::int64_t first, std::int64_t rows, RowTarget target, std::int64_t x,
           std::int64_t y, DotSize size);

// Rows of the mask moved right by `shift` and turned by 180 degrees within
// `across` dots.
DotMask Turned(const DotMask& mask, std::int64_t first, std::int64_t rows, std::int64_t across, std::int64_t shift);

void ClearRows(DotMask& mask, std::int64_t first, std::int64_t rows);

}  // namespace printing
