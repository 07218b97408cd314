// How big one data dot of an image is on paper, in dots: for any printer
// language's images and for stamping them (bit_rows.h).
#pragma once

namespace printing {

struct DotSize {
    int width;
    int height;
};

}  // namespace printing
