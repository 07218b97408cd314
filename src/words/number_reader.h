// The number reader behind BAUD: a decimal or "&"-radix number from the start
// of a text, and its rounding to a line speed.
//
// Decimal: blanks (space, tab, CR, LF) skipped, one optional sign, digits
// with at most one ".", then an optional exponent ("E", "e", "D" or "d", one
// optional sign, digits; above 9999 it counts as 9999). Only the first 18
// significant digits count; later ones are zeros. A decimal magnitude of
// 4933 or more gives 2^127, of -4933 or less gives 0. The value is
// mantissa * 10^power, computed in Extended arithmetic (a 64-bit mantissa,
// every step rounded to nearest even), so every platform reads a text to
// the same bits.
//
// Radix: "&" with "H", "B", "O" or "Q" (either case; none means octal),
// digits up to 64 bits, then an optional type mark ("%", "&", "&&", "?")
// that, with a leading "0", decides how the value is sign-extended.
//
// Reading stops at the first character no rule accepts; nothing to read
// gives 0, as does a radix number of more than 64 bits.
#pragma once

#include <cstdint>
#include <string_view>

#include "words/extended.h"

Extended NumberFromText(std::string_view text);

// Rounds to the nearest integer, halves to even; out of range gives INT32_MIN.
std::int32_t RoundToInt32(Extended value);
