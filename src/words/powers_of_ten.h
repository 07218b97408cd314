// The powers of ten the number reader scales by: 10^0 .. 10^kLargestPowerOfTen,
// a table. Up to 10^27 they are exact (5^27 < 2^63); beyond, each is the
// value the reader has always used, within one unit in the last place of the
// exact power, so that a text reads to the same bits everywhere.
#pragma once

#include "words/extended.h"

constexpr int kLargestPowerOfTen = 4932;  // the largest power below the top of the range

// 0 <= k <= kLargestPowerOfTen.
Extended PowerOfTen(int k);
