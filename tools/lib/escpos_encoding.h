// The sender's side of the printer page: a picture as the command stream a
// receipt printer's driver sends for it. The image commands' shapes come
// from printer/escpos_images.h and the data bytes from the byte-to-dot
// rule (EncodeBurst), so what is sent is what serialdots draws.
#pragma once

#include <string>

#include "dot_picture.h"

enum class PrinterImages {
    Raster,   // GS v 0 blocks of at most MaxRasterBlockRows rows
    Columns,  // ESC * 33 bands of 24 dots, after ESC 3 24, each ended by LF
};

inline constexpr int MaxRasterBlockRows = 256;
// The tallest picture the sender prints; taller ones are scaled down.
inline constexpr int MaxPrinterPictureRows = 16384;

// ESC @, then the picture at the left edge of the paper from the top.
std::string EncodePrinterStream(const DotPicture& picture, PrinterImages images);
