// Each symbol is encoded by zint and read back from its encoded modules
// (zint_symbol::encoded_data, a bit a module), never from a drawn bitmap, so
// the printer's own module sizes apply without resampling.
#include "printer/codes.h"

#include <zint.h>

#include <algorithm>
#include <memory>

namespace printing {

namespace {

using SymbolPointer = std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)>;

using Request = SymbolRequest;
static_assert(DATA_MODE == 0);

}  // namespace

std::optional<Symbol> EncodeSymbol(const SymbolRequest& request, std::string_view data, bool withText,
                                   std::string_view primary) {
    if (data.empty()) return std::nullopt;
    SymbolPointer symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) return std::nullopt;
    symbol->symbology = request.symbology;
    symbol->option_1 = request.option1;
    symbol->option_2 = request.option2;
    symbol->option_3 = request.option3;
    symbol->input_mode = request.inputMode;
    if (primary.size() >= sizeof symbol->primary) return std::nullopt;
    std::copy(primary.begin(), primary.end(), symbol->primary);
    symbol->primary[primary.size()] = '\0';
    const int result =
        ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    if (result >= ZINT_ERROR || symbol->rows <= 0 || symbol->width <= 0) return std::nullopt;
    Symbol out{DotMask(symbol->width, symbol->rows), ""};
    for (int y = 0; y < symbol->rows; ++y)
        for (int x = 0; x < symbol->width; ++x)
            if (symbol->encoded_data[y][x >> 3] >> (x & 7) & 1) out.modules.Row(y)[x / 8] |= std::uint8_t(1u << (x % 8));
    if (withText) out.text = reinterpret_cast<const char*>(symbol->text);
    return out;
}

namespace {

std::optional<Symbol> Encode(const Request& request, std::string_view data, bool withText) {
    return EncodeSymbol(request, data, withText);
}

// ESC/POS CODE128 data: {A {B {C choose the code set, where code set C
// bytes are numbers 0-99 (two digits each); {S takes the next character
// from the other set, {4 (FNC4) adds 128 to the next one, {{ is "{". zint
// picks its own code sets for the same characters, which a scanner reads
// alike. FNC1-FNC3 have no place in zint's plain CODE128 and are left out.
std::string Code128Text(std::string_view data) {
    std::string text;
    char set = 'B';
    bool fnc4 = false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '{' && i + 1 < data.size()) {
            const char escape = data[++i];
            if (escape == 'A' || escape == 'B' || escape == 'C') set = escape;
            if (escape == '4') fnc4 = true;
            if (escape == '{') text += '{';
            continue;
        }
        if (set == 'C') {
            const int value = static_cast<unsigned char>(c);
            if (value > 99) continue;
            text += char('0' + value / 10);
            text += char('0' + value % 10);
        } else {
            text += fnc4 ? char(c + 128) : c;
            fnc4 = false;
        }
    }
    return text;
}

// CODE39 data may carry its start and stop characters; zint adds its own.
std::string_view WithoutStars(std::string_view data) {
    while (!data.empty() && data.front() == '*') data.remove_prefix(1);
    while (!data.empty() && data.back() == '*') data.remove_suffix(1);
    return data;
}

struct System {
    int a, b;  // the system's numbers in the two forms of GS k
    int symbology;
    std::size_t digits = 0;  // EAN: its digits without the check digit; 0: any length
};
constexpr System Systems[] = {
    {0, 65, BARCODE_UPCA},     {1, 66, BARCODE_UPCE},  {2, 67, BARCODE_EANX, 12}, {3, 68, BARCODE_EANX, 7},
    {4, 69, BARCODE_CODE39},   {5, 70, BARCODE_C25INTER}, {6, 71, BARCODE_CODABAR}, {-1, 72, BARCODE_CODE93},
    {-1, 73, BARCODE_CODE128},
};

// zint's EAN takes the symbol from the length (8 digits make a padded
// EAN-13, 5 an add-on), so the printer's own rule comes first: its digits,
// or its digits and the check digit, which zint's checking form verifies. A
// wrong check digit or length prints nothing, as on the printer.
std::optional<Symbol> Ean(const System& system, std::string_view data) {
    if (data.size() == system.digits) return Encode({BARCODE_EANX}, data, true);
    if (data.size() == system.digits + 1) return Encode({BARCODE_EANX_CHK}, data, true);
    return std::nullopt;
}

}  // namespace

std::optional<Symbol> BarcodeSymbol(int system, std::string_view data) {
    for (const System& s : Systems) {
        if (system != s.a && system != s.b) continue;
        if (s.symbology == BARCODE_CODE128) return Encode({s.symbology}, Code128Text(data), true);
        if (s.symbology == BARCODE_CODE39) return Encode({s.symbology}, WithoutStars(data), true);
        if (s.digits > 0) return Ean(s, data);
        return Encode({s.symbology}, data, true);
    }
    return std::nullopt;
}

std::optional<Symbol> QrSymbol(std::string_view data, int model, int errorCorrection) {
    const int level = errorCorrection >= 48 && errorCorrection <= 51 ? errorCorrection - 47 : 2;
    return Encode({model == 51 ? BARCODE_MICROQR : BARCODE_QRCODE, level}, data, false);
}

std::optional<Symbol> Pdf417Symbol(std::string_view data, int columns, int rows, int errorLevel, bool truncated) {
    return Encode({truncated ? BARCODE_PDF417COMP : BARCODE_PDF417, errorLevel, columns, rows}, data, false);
}

}  // namespace printing
