// The number reader as it was computed before it had its own arithmetic: in
// the x87 80-bit long double, with std::pow for the powers of ten above
// 10^27. Kept only as the reference that tests, the differential fuzz target
// and the benchmark hold the portable reader against; it builds only where
// long double is the x87 format (x86-64 Linux, glibc's powl).
#pragma once

#include <cstdint>
#include <string_view>

#include "words/extended.h"

long double X87NumberFromText(std::string_view text);
// The power of ten that reader scales by, 0 <= k <= 4932: exact products up
// to 10^27, powl beyond. 10^4932 is reached only as a divisor.
long double X87PowerOfTen(int k);
std::int32_t X87RoundToInt32(long double value);

// The 80 bits of an x87 long double.
ExtendedBits X87Bits(long double value);
