// The label's data becomes what zint takes (the printer's own escapes and
// padding first), zint gives the modules, and the modules become dots here.
#include "printer/zpl_codes.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstring>
#include <vector>

#include "printer/codes.h"
#include "printer/zpl_text.h"

namespace zpl {

namespace {

// ^BC's escapes: the subset switches and starts are zint's to choose; ">>"
// is a ">"; FNC1-FNC4 (>8 >1 >2 >4 ...) have no place in zint's plain
// Code 128.
std::string Code128Data(std::string_view data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '>' && i + 1 < data.size()) {
            if (data[++i] == '>') out += '>';
            continue;
        }
        out += data[i];
    }
    return out;
}

std::string Digits(std::string_view data, std::size_t length) {
    std::string d;
    for (const char c : data)
        if (c >= '0' && c <= '9') d += c;
    if (d.size() > length) d.resize(length);
    return std::string(length - d.size(), '0') + d;  // the printer pads on the left
}

// ^BC mode U's 20 digits: the first 19 of the data, zeros on the right up
// to 19, then the mod 10 check digit (weights 3 and 1 from the right).
std::string UccCaseDigits(std::string_view data) {
    std::string d;
    for (const char c : data)
        if (c >= '0' && c <= '9' && d.size() < 19) d += c;
    d.append(19 - d.size(), '0');
    int sum = 0;
    for (std::size_t i = 0; i < 19; ++i) sum += (d[18 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return d + char('0' + (10 - sum % 10) % 10);
}

// ^BD modes 2 and 3: "aaabbbccccccccc..." the service class (3 digits),
// the country (3 digits), the postal code (mode 2: 9 digits, a 5-digit zip
// and its 4-digit extension; mode 3: 6 digits or capitals), then the low
// priority message.
struct MaxiPrimary {
    std::string service, country, postcode, rest;
};
std::optional<MaxiPrimary> MaxiPrimaryOf(std::string_view data, int mode) {
    const std::size_t postal = mode == 2 ? 9 : 6;
    if (data.size() < 6 + postal) return std::nullopt;
    auto digits = [](std::string_view t) { return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }); };
    const std::string_view code = data.substr(6, postal);
    const bool postalGood =
        mode == 2 ? digits(code)
                  : std::all_of(code.begin(), code.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); });
    if (!digits(data.substr(0, 6)) || !postalGood) return std::nullopt;
    return MaxiPrimary{std::string(data.substr(0, 3)), std::string(data.substr(3, 3)), std::string(code),
                       std::string(data.substr(6 + postal))};
}

// ^BQ's field data: error level, input mode, then the data.
struct QrData {
    int level = 3;  // zint's 1-4: L M Q H; the printer's default Q
    std::string text;
};
QrData QrFieldData(std::string_view data) {
    QrData out;
    if (data.size() >= 3 && data[2] == ',') {
        const char level = data[0];
        out.level = level == 'L' ? 1 : level == 'M' ? 2 : level == 'H' ? 4 : 3;
        const char input = data[1];
        data.remove_prefix(3);
        if (input == 'M' && !data.empty()) {
            // Manual input: N, A, K or B with a four-digit count, then data.
            if (data[0] == 'B' && data.size() >= 5) data.remove_prefix(5);
            else data.remove_prefix(1);
        }
    }
    out.text = std::string(data);
    return out;
}

// A row of modules, each `width` dots; for the two-width codes, each wide
// run `wide` dots instead (zint's modules give narrow runs of one).
std::vector<int> RowRuns(const DotMask& modules, bool twoWidths, int narrow, int wide) {
    std::vector<int> runs;  // alternating bar, space, starting with a bar
    const std::int64_t n = modules.Across();
    std::int64_t x = 0;
    bool bar = true;
    while (x < n) {
        std::int64_t run = 0;
        while (x < n && modules.At(x, 0) == bar) ++x, ++run;
        const int dots = twoWidths && run > 1 ? wide : int(run) * narrow;
        runs.push_back(dots);
        bar = !bar;
    }
    return runs;
}

bool TwoWidths(std::string_view kind) { return kind == "B3" || kind == "B2" || kind == "BK"; }

std::optional<printing::Symbol> Encode(const Barcode& code, std::string_view data, std::string& why) {
    using printing::EncodeSymbol;
    const std::string_view k = code.kind;
    std::optional<printing::Symbol> s;
    if (k == "BC" && code.mode == 'D') {
        // GS1-128: the application identifiers in parentheses, as the printer's mode D takes them.
        s = EncodeSymbol({BARCODE_GS1_128, -1, 0, 0, GS1_MODE | GS1PARENS_MODE}, Code128Data(data), true);
        if (!s) why = "its data is not GS1 data with its application identifiers in parentheses";
    } else if (k == "BC" && code.mode == 'U') {
        // UCC case mode: FNC1, the data's first 19 digits (zeros added on the
        // right up to 19) and their mod 10 check digit, the first two the
        // application identifier.
        const std::string digits = UccCaseDigits(data);
        s = EncodeSymbol({BARCODE_GS1_128, -1, 0, 0, GS1_MODE | GS1NOCHECK_MODE},
                         "[" + digits.substr(0, 2) + "]" + digits.substr(2), true);
    } else if (k == "BC" && code.mode == 'A') {
        // Automatic mode: the data is the characters, every one of them;
        // the subsets are the printer's to choose (zint's here).
        s = EncodeSymbol({BARCODE_CODE128}, data, true);
    } else if (k == "BC") {
        s = EncodeSymbol({BARCODE_CODE128}, Code128Data(data), true);
    } else if (k == "B3") {
        std::string_view d = data;
        while (!d.empty() && d.front() == '*') d.remove_prefix(1);
        while (!d.empty() && d.back() == '*') d.remove_suffix(1);
        s = EncodeSymbol({BARCODE_CODE39, -1, code.check ? 1 : 0}, d, true);
    } else if (k == "BA") {
        s = EncodeSymbol({BARCODE_CODE93}, data, true);
    } else if (k == "B2") {
        s = EncodeSymbol({BARCODE_C25INTER, -1, code.check ? 1 : 0}, data, true);
    } else if (k == "BE") {
        s = EncodeSymbol({data.size() == 13 ? BARCODE_EANX_CHK : BARCODE_EANX},
                         data.size() == 13 ? std::string(data) : Digits(data, 12), true);
    } else if (k == "B8") {
        s = EncodeSymbol({data.size() == 8 ? BARCODE_EANX_CHK : BARCODE_EANX},
                         data.size() == 8 ? std::string(data) : Digits(data, 7), true);
    } else if (k == "BU") {
        s = EncodeSymbol({data.size() == 12 ? BARCODE_UPCA_CHK : BARCODE_UPCA},
                         data.size() == 12 ? std::string(data) : Digits(data, 11), true);
    } else if (k == "B9") {
        s = EncodeSymbol({BARCODE_UPCE}, data, true);
    } else if (k == "BK") {
        s = EncodeSymbol({BARCODE_CODABAR}, std::string(1, code.startStop[0]) + std::string(data) + code.startStop[1],
                         true);
    } else if (k == "BQ") {
        const QrData qr = QrFieldData(data);
        s = EncodeSymbol({BARCODE_QRCODE, qr.level}, qr.text, false);
    } else if (k == "BX") {
        s = EncodeSymbol({BARCODE_DATAMATRIX, -1, 0, DM_SQUARE}, data, false);
    } else if (k == "B7") {
        s = EncodeSymbol({code.truncated ? BARCODE_PDF417COMP : BARCODE_PDF417, code.security > 0 ? code.security : -1,
                          code.columns, code.rows},
                         data, false);
    } else if (k == "BO") {
        s = EncodeSymbol({BARCODE_AZTEC}, data, false);
    } else if (k == "BD" && (code.maxiMode == 2 || code.maxiMode == 3)) {
        // The structured carrier message: its high priority message first
        // (service class, country, postal code), the rest the low priority one.
        const std::optional<MaxiPrimary> primary = MaxiPrimaryOf(data, code.maxiMode);
        if (!primary) {
            why = code.maxiMode == 2 ? "its data does not start with the service class, country and 9-digit postal code of mode 2"
                                     : "its data does not start with the service class, country and 6-character postal code of mode 3";
            return std::nullopt;
        }
        s = EncodeSymbol({BARCODE_MAXICODE, code.maxiMode}, primary->rest, false,
                         primary->postcode + primary->country + primary->service);
    } else if (k == "BD") {
        s = EncodeSymbol({BARCODE_MAXICODE, code.maxiMode}, data, false);
    }
    if (!s && why.empty()) why = "zint cannot encode its data as this code";
    return s;
}

// MaxiCode's rows of hexagons, odd rows half a module to the right, and the
// bull's eye of three dark rings at its middle.
DrawnBarcode Maxi(const printing::Symbol& s, int dpi) {
    const int module = std::max(2, int(std::lround(dpi / 29.0)));  // about 1 inch across 30 modules
    const int rowPitch = std::max(2, int(std::lround(module * 0.866)));
    const std::int64_t w = s.modules.Across() * module + module / 2 + 1, h = s.modules.Down() * rowPitch + module;
    DrawnBarcode out{DotMask(w, h), int(h)};
    for (std::int64_t r = 0; r < s.modules.Down(); ++r)
        for (std::int64_t c = 0; c < s.modules.Across(); ++c) {
            if (!s.modules.At(c, r)) continue;
            const std::int64_t x0 = c * module + (r % 2 ? module / 2 : 0), y0 = r * rowPitch;
            for (std::int64_t y = y0; y < y0 + module && y < h; ++y)
                for (std::int64_t x = x0; x < x0 + module - 1 && x < w; ++x) out.dots.Row(y)[x / 8] |= std::uint8_t(1u << (x % 8));
        }
    const double cx = w / 2.0, cy = h / 2.0, ring = module * 0.9;
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d > ring * 6) continue;
            // Rings dark, gaps light: clear the eye's area first.
            const bool dark = int(d / ring) % 2 == 0;
            std::uint8_t& byte = out.dots.Row(y)[x / 8];
            const std::uint8_t bit = std::uint8_t(1u << (x % 8));
            byte = dark ? std::uint8_t(byte | bit) : std::uint8_t(byte & ~bit);
        }
    return out;
}

}  // namespace

bool IsBarcode(std::string_view n) {
    static constexpr std::string_view Names[] = {"BC", "B3", "BA", "B2", "BE", "B8", "BU", "B9",
                                                 "BK", "BQ", "BX", "B7", "BO", "BD"};
    return std::find(std::begin(Names), std::end(Names), n) != std::end(Names);
}

std::optional<DrawnBarcode> DrawBarcode(const Barcode& code, std::string_view data, std::int64_t maxDots,
                                        std::string& why) {
    const std::optional<printing::Symbol> s = Encode(code, data, why);
    if (!s) return std::nullopt;
    const std::int64_t cols = s->modules.Across(), rows = s->modules.Down();
    if (code.kind == "BD") return Maxi(*s, code.dpi);
    const bool twoD = code.kind == "BQ" || code.kind == "BX" || code.kind == "B7" || code.kind == "BO";
    if (twoD) {
        const int module = code.kind == "B7" ? std::clamp(code.moduleWidth, 1, 10)
                                             : std::clamp(code.magnification > 0 ? code.magnification : 2, 1, 100);
        const int rowHeight = code.kind == "B7" ? std::max(1, code.magnification > 0 ? code.magnification
                                                                                      : code.moduleWidth * 3)
                                                : module;
        if (cols * module * rows * rowHeight > maxDots) {
            why = "it would be larger than the label";
            return std::nullopt;
        }
        DrawnBarcode out{DotMask(cols * module, rows * rowHeight), int(rows * rowHeight)};
        for (std::int64_t r = 0; r < rows; ++r)
            for (std::int64_t c = 0; c < cols; ++c) {
                if (!s->modules.At(c, r)) continue;
                for (std::int64_t y = r * rowHeight; y < (r + 1) * rowHeight; ++y)
                    for (std::int64_t x = c * module; x < (c + 1) * module; ++x)
                        out.dots.Row(y)[x / 8] |= std::uint8_t(1u << (x % 8));
            }
        return out;
    }
    // Linear: one row of modules, stretched to the bars' height.
    const int narrow = std::clamp(code.moduleWidth, 1, 10);
    const int wide = std::max(narrow + 1, int(std::lround(narrow * std::clamp(code.ratio, 2.0, 3.0))));
    const std::vector<int> runs = RowRuns(s->modules, TwoWidths(code.kind), narrow, wide);
    std::int64_t width = 0;
    for (const int r : runs) width += r;
    const int barHeight = std::clamp(code.height, 1, 32000);
    Text text;
    const bool line = code.line && !s->text.empty();
    if (line) {
        const int size = std::clamp(narrow * 9, 10, 60);
        text = DrawText(Characters(s->text, 28), {'0', size, 0}, {}, maxDots);
    }
    const int gap = line ? narrow * 2 : 0;
    const std::int64_t height = barHeight + (line ? gap + text.dots.Down() : 0);
    if (std::max(width, text.dots.Across()) * height > maxDots) {
        why = "it would be larger than the label";
        return std::nullopt;
    }
    const std::int64_t across = std::max(width, text.dots.Across());
    DrawnBarcode out{DotMask(across, height), 0};
    const std::int64_t barsTop = line && code.lineAbove ? text.dots.Down() + gap : 0;
    out.barsBottom = int(barsTop + barHeight);
    // One row of bars, copied down the bars' height.
    std::int64_t x = 0;
    std::uint8_t* first = out.dots.Row(barsTop);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i % 2 == 0)
            for (std::int64_t u = x; u < x + runs[i]; ++u) first[u / 8] |= std::uint8_t(1u << (u % 8));
        x += runs[i];
    }
    for (std::int64_t y = barsTop + 1; y < barsTop + barHeight; ++y)
        std::memcpy(out.dots.Row(y), first, out.dots.Stride());
    if (line) {
        const std::int64_t left = (across - text.dots.Across()) / 2;
        const std::int64_t top = code.lineAbove ? 0 : barHeight + gap;
        for (std::int64_t y = 0; y < text.dots.Down(); ++y)
            for (std::int64_t u = 0; u < text.dots.Across(); ++u)
                if (text.dots.At(u, y)) out.dots.Row(top + y)[(left + u) / 8] |= std::uint8_t(1u << ((left + u) % 8));
    }
    return out;
}

}  // namespace zpl
