// Barcodes and 2D codes as the printer prints them (GS k, GS ( k): the
// symbol's modules, encoded by zint (Debian's libzint, zint 2.11; on Windows
// built from Debian's source package), one bit per module. The printer page
// (escpos.h) sizes them by its own settings (GS w, GS h, the module size)
// and prints the human-readable text in its own font.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "display/dot_mask.h"

namespace printing {

struct Symbol {
    DotMask modules;   // a linear barcode is one row of modules
    std::string text;  // the human-readable text (HRI); empty for 2D codes
};

// Any zint symbology (zint.h's BARCODE_ numbers) with its options, for
// both printer languages: the receipt printer's systems below and the label
// printer's barcodes (zpl_codes.h). Nothing when zint refuses the data.
struct SymbolRequest {
    int symbology;
    int option1 = -1, option2 = 0, option3 = 0;
    int inputMode = 0;  // DATA_MODE
};
// `primary`: MaxiCode modes 2 and 3's postcode, country and service class.
std::optional<Symbol> EncodeSymbol(const SymbolRequest& request, std::string_view data, bool withText,
                                   std::string_view primary = {});

// GS k m: systems 0-6 (UPC-A, UPC-E, EAN-13, EAN-8, CODE39, ITF, CODABAR)
// and 65-73 (the same, then CODE93 and CODE128, whose data starts with its
// code set, {A {B or {C, and may hold {1-{4 and {S). Nothing when the
// system is unknown or the data cannot be encoded: the printer then prints
// nothing either.
std::optional<Symbol> BarcodeSymbol(int system, std::string_view data);

// GS ( k QR code: model 49 (1, drawn as model 2: zint has no model 1), 50
// (2) or 51 (micro QR); error correction 48-51 (L, M, Q, H).
std::optional<Symbol> QrSymbol(std::string_view data, int model, int errorCorrection);

// GS ( k PDF417: columns and rows 0 (automatic) or as given, error
// correction level 0-8 (-1: automatic), truncated or standard.
std::optional<Symbol> Pdf417Symbol(std::string_view data, int columns, int rows, int errorLevel, bool truncated);

}  // namespace printing
