// Pictures from files: PNG (and the other formats stb_image reads) or PBM
// (P1 and P4), turned into dots. Dark pixels are dots; a picture larger than
// the visible raster is scaled down to fit it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "colour_picture.h"
#include "dot_picture.h"

struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> levels;  // 0 = black, 255 = white
};

struct PictureResult {
    std::optional<DotPicture> picture;
    std::string error;  // why there is no picture
    std::string note;   // what was done to it (scaling), for the user
};

// Decodes a picture file's bytes into at most columns x rows dots (the
// raster the window shows in the geometry; 300 x 120 in today's).
PictureResult DecodePicture(std::string_view bytes, int columns = VisibleDotColumns, int rows = VisibleDotRows);

// Grey levels to dots: scaled down to fit columns x rows dots keeping its
// proportions when larger, then every level below the middle is a dot.
PictureResult DotsFromGrey(const GreyImage& image, int columns = VisibleDotColumns, int rows = VisibleDotRows);

// The PBM reader, for P1 (text) and P4 (packed bits); 1 is black.
std::optional<GreyImage> ReadPbm(std::string_view bytes, std::string& error);

struct ColourPictureResult {
    std::optional<ColourPicture> picture;
    std::string error;
    std::string note;
};

// A PNG (or what else stb_image reads) in its colours for the grey and
// colour formats, transparent pixels on white, scaled down to fit columns
// x rows pixels keeping its proportions when larger; a PBM's black and white.
ColourPictureResult DecodeColourPicture(std::string_view bytes, int columns, int rows);
