// A printed label and what drew it: what every label printer language
// gives, and what its pictures, SAVE and the inspector read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/dot_mask.h"

// What drew a region of a label: the command and its first byte.
struct LabelDrawn {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;  // in the label's dots, right and bottom past the end
    std::string command;                                    // "^FD", "^GB", "^BQ", ...
    std::uint64_t offset = 0;
};

struct PrintedLabel {
    DotMask dots{0, 0};
    int copies = 1;                  // how many times it was printed
    std::uint64_t from = 0, to = 0;  // the stream's bytes from its start up to its end
    std::vector<LabelDrawn> drawn;   // in the order drawn
    std::uint64_t skipped = 0;       // commands in it skipped (unknown or malformed)
    bool complete = true;            // false: the stream ended before the label did
};

// The command that drew dot (x, y) of a label: the last thing drawn there.
const LabelDrawn* LabelDotSource(const PrintedLabel& label, std::int64_t x, std::int64_t y);
