// What the label printer's public face (zpl.h) and its state (zpl_state.h)
// both speak of: a printed label, what drew it, the label's bounds. So
// neither header includes the other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/dot_mask.h"
#include "display/geometry.h"

inline constexpr int ZplMaxWidth = LabelMaxWidth;
inline constexpr int ZplMaxLength = 32000;
inline constexpr int ZplMaxCopies = 1000;

// What drew a region of a label: the command and its first byte.
struct ZplDrawn {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;  // in the label's dots, right and bottom past the end
    std::string command;                                    // "^FD", "^GB", "^BQ", ...
    std::uint64_t offset = 0;
};

struct ZplLabel {
    DotMask dots{0, 0};
    int copies = 1;                 // ^PQ, at most ZplMaxCopies
    std::uint64_t from = 0, to = 0;  // the stream's bytes from its ^XA up to its end
    std::vector<ZplDrawn> drawn;     // in the order drawn
    std::uint64_t skipped = 0;       // commands in it skipped (unknown or malformed)
    bool complete = true;            // false: the stream ended before its ^XZ
};
