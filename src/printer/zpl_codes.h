// The label printer's barcodes and 2D codes, encoded by zint through the
// receipt printer's codes.h and drawn at the label's module sizes, unturned
// (the label turns and places them), with their interpretation line below
// or above the bars in the scalable font.
//   linear  ^BC Code 128 (mode N with the subset switches >9 >: >; >5 >6
//           >7 and >> for ">", FNC1 >8 not kept; U: FNC1, 19 digits and
//           their mod 10 check digit; A: every character data; D: GS1-128
//           from data with its application identifiers in parentheses),
//           ^B3 Code 39
//           (and its mod-43 check), ^BA Code 93, ^B2 Interleaved 2 of 5,
//           ^BE EAN-13, ^B8 EAN-8, ^BU UPC-A, ^B9 UPC-E, ^BK Codabar:
//           ^BY's module width, its wide-to-narrow ratio (the two-width
//           codes) and height
//   2D      ^BQ QR (model 2; magnification, error level and input mode in
//           the data: "QA,..." "MM,N..." ...), ^BX Data Matrix, ^B7
//           PDF417, ^BO Aztec, ^BD MaxiCode (modes 2 and 3 with their
//           structured carrier message; hexagons as offset squares, with
//           its bull's eye)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "display/dot_mask.h"

namespace zpl {

struct Barcode {
    std::string kind;        // "BC", "B3", ... as the command names it
    char orientation = 'N';
    int height = 10;         // bars, dots
    bool line = true;        // interpretation line
    bool lineAbove = false;
    bool check = false;      // the optional check digit (^B3, ^B2)
    char mode = 'N';         // ^BC
    int moduleWidth = 2;     // ^BY
    double ratio = 3.0;      // ^BY
    int magnification = 0;   // ^BQ ^BO; ^BX's element height; ^B7's row height
    int security = 0;        // ^B7 security level, ^BO error control
    int columns = 0, rows = 0;
    bool truncated = false;  // ^B7
    int maxiMode = 2;        // ^BD: 2 and 3 structured (service class, country, postal code first), 4-6
    char startStop[2] = {'A', 'A'};  // ^BK
    int dpi = 203;
};

struct DrawnBarcode {
    DotMask dots{0, 0};
    int barsBottom = 0;  // the row below the bars (^FT places a barcode's bars' bottom)
};

// The code drawn, or nothing and why (the data does not fit the code).
// Nothing when it would take more than `maxDots` dots.
std::optional<DrawnBarcode> DrawBarcode(const Barcode& code, std::string_view data, std::int64_t maxDots,
                                        std::string& why);

// Whether a command name is one of the codes above.
bool IsBarcode(std::string_view name);

}  // namespace zpl
