// What a Star receipt printer (StarPRNT, Star Line Mode) holds beyond what
// it shares with the ESC/POS printer's state: raster mode and its settings.
// Private to the printer room, a part of EscPosState (escpos_state.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace star {

inline constexpr char RS = 0x1E;
inline constexpr std::size_t MaxBarcodeText = 255;    // ESC b ... d1 .. dk RS
inline constexpr std::size_t MaxNumberDigits = 16;   // ESC * r x n NUL: n in decimal digits
inline constexpr std::int64_t MaxRasterMove = 1 << 14;  // ESC * r Y n NUL, as the page area's bound
inline constexpr std::int64_t MaxDiscard = 9999;        // ESC * r N n NUL
inline constexpr int LineFeedThree = 24;  // ESC 0: 3 mm at 8 dots a millimetre
inline constexpr int LineFeedFour = 32;   // ESC z 1: 4 mm, the printer's own spacing

// EOT and FF modes (ESC * r E n NUL, ESC * r F n NUL): what ends a raster page.
inline constexpr int DefaultEndMode = 9;  // form feed, cut feed, full cut

struct State {
    bool raster = false;        // ESC * r A .. ESC * r B
    bool rasterInked = false;   // rows printed since the last end of a raster page
    std::int64_t rasterLeft = 0;   // ESC * r m l n NUL, dots
    std::int64_t rasterRight = 0;  // ESC * r m r n NUL, dots cut off at the right
    int eotMode = DefaultEndMode, ffMode = DefaultEndMode;
    bool skippingNoise = false;  // raster mode: a run of bytes that are no command, said once
};

}  // namespace star
