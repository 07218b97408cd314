// The powers of ten the number reader scales by: 10^0 .. 10^kLargestPowerOfTen.
// Up to 10^27 they are exact (5^27 < 2^63). Beyond, each is the value the
// reader has always used, glibc's powl on x86-64: 10^k rounded to nearest,
// or one unit in the last place away from it where powl was off, so that a
// text reads to the same bits everywhere.
//
// The table is computed exactly on first use, from any thread (about half a
// millisecond): the rounded powers from 5^k in integers, then the short
// list of where powl departs from them (powl_corrections.h).
#pragma once

#include "words/extended.h"

constexpr int kLargestPowerOfTen = 4932;  // the largest power below the top of the range

// 0 <= k <= kLargestPowerOfTen: the power the reader scales by.
Extended PowerOfTen(int k);

// 0 <= k <= kLargestPowerOfTen: 10^k rounded once, to nearest, ties to even,
// in the 64-bit mantissa. PowerOfTen(k) is this, or one unit in the last
// place above or below it with the same exponent.
Extended NearestPowerOfTen(int k);
