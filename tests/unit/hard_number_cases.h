// Texts that are hard for an extended-precision number reader, with the 80
// bits the x87 reader gives them (sign and biased exponent, mantissa). The
// portable reader must give the same bits on every platform; on x86-64 the
// x87 reference is checked against this table too.
#pragma once

#include <string>
#include <vector>

#include "words/extended.h"

struct HardNumberCase {
    std::string text;
    ExtendedBits bits;
};

inline std::vector<HardNumberCase> HardNumberCases() {
    const std::string zeros5067(5067, '0');
    const std::string zeros5068(5068, '0');
    return {
        // Exactly halfway between two mantissas (m * 5^2 has 65 bits):
        // ties go to the even one, down and up; one either side of a tie.
        {"737869762948382065E2", {0x4041, 0x8000000000000004}},
        {"737869762948382067E2", {0x4041, 0x800000000000001e}},
        {"737869762948382066E2", {0x4041, 0x8000000000000011}},
        {"737869762948382064E2", {0x4040, 0xfffffffffffffff0}},
        {"-737869762948382067E2", {0xc041, 0x800000000000001e}},
        {"0.737869762948382065E20", {0x4041, 0x8000000000000004}},
        // More than 18 digits: the later ones count as zeros.
        {"12345678901234567890123456789", {0x405c, 0x9f906cc91afb2672}},
        {"99999999999999999999", {0x4041, 0xad78ebc5ac61fff4}},
        {"999999999999999999.5", {0x403a, 0xde0b6b3a763ffff0}},
        {"0.000000000000000000000000000001234567890123456789012", {0x3f9b, 0xc851f19e34d615ed}},
        {"18446744073709551617", {0x403e, 0xfffffffffffffff0}},
        {"1152.00000000000000000001", {0x4009, 0x9000000000000000}},
        // Powers of ten past 10^27, multiplied and divided (the table's values).
        {"1E43", {0x408d, 0xe596b7b0c643c71a}},
        {"1E70", {0x40e7, 0xb975d6b6ee39e436}},
        {"123456789012345678E300", {0x441c, 0xa3bbf742ddb8606f}},
        {"-7E1000", {0xccfb, 0xd51bfbbaa195f684}},
        {"1E-43", {0x3f70, 0x8eb98a7a9a5b04e3}},
        {"3E-70", {0x3f18, 0x848376b15b41ae2a}},
        {"987654321987654321E-2000", {0x2646, 0xf24a5e2f36138336}},
        // Near the magnitude limits of 4933 either way.
        {"1E4931", {0x7ffb, 0xac23c22116cbf8a4}},
        {"9.99999999999999999E4931", {0x7ffe, 0xd72cb2a95c7ef6be}},
        {"999999999999999999E4914", {0x7ffe, 0xd72cb2a95c7ef6be}},
        {"1.18973149535723176502E4932", {0x407e, 0x8000000000000000}},
        {"1E-4931", {0x0002, 0xbe5b66ecbce0b7b1}},
        {"1E-4932", {0x0000, 0x261247c8f29357f0}},
        {"9.99999999999999999E-4932", {0x0002, 0xbe5b66ecbce0b7a3}},
        {"1E-4933", {0x0000, 0x03cea0c74b752265}},
        {"9.99999999999999999E-4933", {0x0000, 0x261247c8f29357ed}},
        {"0.1E-4932", {0x0000, 0x03cea0c74b752265}},
        {"-0.999999999999999999E-4932", {0x8000, 0x261247c8f29357ed}},
        // Exponents at the cap of 9999, alone and against thousands of digits.
        {"1E9999", {0x407e, 0x8000000000000000}},
        {"1E-9999", {0x0000, 0x0000000000000000}},
        {"-1E+9999", {0xc07e, 0x8000000000000000}},
        {"1E99999999", {0x407e, 0x8000000000000000}},
        {"1" + zeros5067 + "E-9999", {0x0000, 0x261247c8f29357f0}},
        {"1" + zeros5068 + "E-9999", {0x0002, 0xbe5b66ecbce0b7b0}},
        {"9" + std::string(5080, '9') + "E-9999", {0x002d, 0xd86930a1bbd65a4f}},
        {"0." + zeros5068 + "123456789012345678901E9999", {0x7ff8, 0xaa03b6269d3907a1}},
        // Results among the denormals, after one division or two; the least
        // normal number is 3.3621031431120935063E-4932.
        {"3.36210314311209350626E-4932", {0x0000, 0x7fffffffffffffef}},
        {"3.3621031431120935062E-4932", {0x0000, 0x7fffffffffffffef}},
        {"3.362103143112093506E-4932", {0x0000, 0x7fffffffffffffef}},
        {"123456789012345678E-4950", {0x0000, 0x04b33e9684b54d33}},
        {"999999999999999999E-4950", {0x0000, 0x261247c8f29357ed}},
        {"100000000000000000E-4949", {0x0000, 0x261247c8f29357f0}},
        {"5E-4951", {0x0000, 0x0000000000000000}},
    };
}

// Texts far from 1, where the powers of ten are no longer exact, with the
// value they stand for (`value`, in the words of strtold) and its nearest
// 80-bit number: the reader must come close to it, and neither overflow nor
// underflow on the way. The bits hold on every platform, whatever its long
// double; on x86-64 the x87 test checks them against strtold.
struct NearNumberCase {
    std::string text;
    const char* value;
    ExtendedBits nearest;
};

inline std::vector<NearNumberCase> NearNumberCases() {
    const std::string zeros5100(5100, '0');
    return {
        {"1E300", "1e300", {0x43e3, 0xbf21e44003acdd2d}},
        {"1E-300", "1e-300", {0x3c1a, 0xab70fe17c79ac6ca}},
        {"-2.5E-4000", "-2.5e-4000", {0x8c18, 0xc34cd067e3060730}},
        {"1E4931", "1e4931", {0x7ffb, 0xac23c22116cbf8a4}},
        {"9.9E4931", "9.9e4931", {0x7ffe, 0xd505d9d5bf6936e4}},
        {"123456789012345678E4914", "1.23456789012345678e4931", {0x7ffb, 0xd484a3b044874989}},
        // Magnitude -4932: still read, among the denormals.
        {"1E-4933", "1e-4933", {0x0000, 0x03cea0c74b752265}},
        {"0.1E-4932", "1e-4933", {0x0000, 0x03cea0c74b752265}},
        // 10^4950 does not fit the format: the division must be split.
        {"123456789012345678E-4950", "1.23456789012345678e-4933", {0x0000, 0x04b33e9684b54d33}},
        // An exponent above 9999 counts as 9999, which matters when the
        // digits themselves carry thousands of places.
        {"1" + zeros5100 + "E-10100", "1e-4899", {0x006c, 0xeaa2172c69b3b3cf}},
        {"0." + zeros5100 + "1E10100", "1e4898", {0x7f8d, 0xdf733884493cfbd8}},
    };
}
