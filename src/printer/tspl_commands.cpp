// TSPL's drawing commands: their parameters read, and what they draw added
// to the image buffer from the reference point.
#include "printer/tspl.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "printer/line_marks.h"

namespace {

using Kind = CanvasThing::Kind;
using printing::Ink;

// A rotation in degrees as quarter turns, or -1.
int Quarters(const LineParam& p) {
    long long r;
    if (!ParamNumber(p, 0, 270, r) || r % 90 != 0) return -1;
    return int(r / 90);
}

bool Quoted(const std::vector<LineParam>& p, std::size_t at, std::string& data) {
    if (p.size() <= at || !p.back().quoted) return false;
    data = p.back().text;
    return true;
}

// The thing moved along its text's direction by `shift` dots (turned by `quarters`).
void Shifted(CanvasThing& thing, int quarters, std::int64_t shift) {
    switch (quarters & 3) {
        case 1: thing.y -= shift; break;
        case 2: thing.x += shift; break;
        case 3: thing.y += shift; break;
        default: thing.x -= shift; break;
    }
}

CanvasThing Shape(Kind kind, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::int64_t t, Ink ink) {
    CanvasThing thing;
    thing.kind = kind;
    thing.x = x, thing.y = y, thing.w = w, thing.h = h, thing.t = t, thing.ink = ink;
    return thing;
}

}  // namespace

void TsplPrinter::Bitmap(const LineCommand& c, const std::vector<LineParam>& p) {
    std::int64_t x, y;
    long long across, down, mode;
    if (!Position(p, 0, x, y) || p.size() < 5 || !ParamNumber(p[2], 1, LabelMaxWidth / 8, across) ||
        !ParamNumber(p[3], 1, LabelCanvasSide, down) || !ParamNumber(p[4], 0, 2, mode))
        return Skip(c, "BITMAP", "its position, size (at most " + std::to_string(LabelMaxWidth / 8) +
                                     " bytes a row) and mode (0 to 2) are not given");
    if (std::uint64_t(across) * std::uint64_t(down) > LineBinaryBytes)
        return Skip(c, "BITMAP", "it declares more than the " + std::to_string(LineBinaryBytes) + " bytes the printer holds");
    // A 0 bit prints black.
    DotMask dots(across * 8, down);
    for (std::int64_t r = 0; r < down; ++r)
        for (std::int64_t k = 0; k < across; ++k) {
            const std::size_t at = std::size_t(r * across + k);
            if (at >= c.data.size()) break;
            const auto black = std::uint8_t(~static_cast<unsigned char>(c.data[at]));
            for (int bit = 0; bit < 8; ++bit)
                if (black >> (7 - bit) & 1) dots.Row(r)[(k * 8 + bit) / 8] |= std::uint8_t(1u << ((k * 8 + bit) % 8));
        }
    if (c.data.size() < std::size_t(across * down))
        Notice("printer: BITMAP at byte " + std::to_string(c.offset) + " ended after " + std::to_string(c.data.size()) +
               " of its " + std::to_string(across * down) + " bytes: the rest is white");
    if (mode == 0) Draw(Shape(Kind::Box, x, y, across * 8, down, std::max<std::int64_t>(across * 8, down), Ink::White), c, "BITMAP");
    CanvasThing thing = line_marks::TurnedAbout(std::move(dots), 0, x, y);
    thing.ink = mode == 2 ? Ink::Reverse : Ink::Black;
    Draw(std::move(thing), c, "BITMAP");
}

void TsplPrinter::Text(const LineCommand& c, const std::vector<LineParam>& p) {
    std::int64_t x, y;
    std::string data;
    if (!Position(p, 0, x, y) || p.size() < 7 || !Quoted(p, 6, data))
        return Skip(c, "TEXT", "its position, font, rotation, multipliers and quoted text are not given");
    const int quarters = Quarters(p[3]);
    if (quarters < 0) return Skip(c, "TEXT", "its rotation is not 0, 90, 180 or 270");
    long long align = 0;
    if (p.size() >= 8 && !ParamNumber(p[6], 0, 3, align)) return Skip(c, "TEXT", "its alignment is not 0 to 3");
    std::string font = p[2].text;
    for (char& ch : font) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    const bool scalable = font == "0" || (font.size() > 4 && font.substr(font.size() - 4) == ".TTF");
    long long mx, my;
    if (!ParamNumber(p[4], 1, scalable ? 200 : 10, mx) || !ParamNumber(p[5], 1, scalable ? 200 : 10, my))
        return Skip(c, "TEXT", scalable ? "its sizes are not 1 to 200 points" : "its multipliers are not 1 to 10");
    DotMask dots(0, 0);
    const std::u32string text = line_marks::Characters(data);
    if (scalable) {
        dots = line_marks::ScalableText(text, int(std::lround(my * dpi_ / 72.0)), int(std::lround(mx * dpi_ / 72.0)),
                                        LabelCanvasDots);
    } else {
        struct Cell {
            int width, height;
        };
        static constexpr Cell Cells[] = {{8, 12}, {12, 20}, {16, 24}, {24, 32}, {32, 48}, {14, 19}, {21, 27}, {14, 25}};
        if (font.size() != 1 || font[0] < '1' || font[0] > '8')
            return Skip(c, "TEXT", "its font \"" + p[2].text + "\" is not 0 to 8 or a .TTF font");
        const Cell cell = Cells[font[0] - '1'];
        dots = line_marks::BitmapText(text, int(std::lround(cell.width * dpi_ / 203.0)),
                                      int(std::lround(cell.height * dpi_ / 203.0)), int(mx), int(my), LabelCanvasDots);
    }
    if (dots.Across() == 0 && !text.empty()) return Skip(c, "TEXT", "its text would be larger than the label");
    const std::int64_t width = dots.Across();
    CanvasThing thing = line_marks::TurnedAbout(std::move(dots), quarters, x, y);
    if (align == 2) Shifted(thing, quarters, width / 2);
    if (align == 3) Shifted(thing, quarters, width);
    Draw(std::move(thing), c, "TEXT");
}

void TsplPrinter::Area(const LineCommand& c, std::string_view name, const std::vector<LineParam>& p) {
    std::int64_t x, y;
    long long w, h;
    if (!Position(p, 0, x, y) || p.size() < 4 || !ParamNumber(p[2], 1, LabelCanvasSide, w) ||
        !ParamNumber(p[3], 1, LabelCanvasSide, h))
        return Skip(c, name, "its position, width and height are not given");
    const Ink ink = name == "BAR" ? Ink::Black : name == "ERASE" ? Ink::White : Ink::Reverse;
    Draw(Shape(Kind::Box, x, y, w, h, std::max(w, h), ink), c, name);
}

void TsplPrinter::Box(const LineCommand& c, const std::vector<LineParam>& p) {
    std::int64_t x, y, xe, ye;
    long long t, radius = 0;
    if (!Position(p, 0, x, y) || !Position(p, 2, xe, ye) || p.size() < 5 || !ParamNumber(p[4], 1, LabelCanvasSide, t) ||
        (p.size() > 5 && !ParamNumber(p[5], 0, LabelCanvasSide, radius)))
        return Skip(c, "BOX", "its corners, thickness and radius are not given");
    CanvasThing thing = Shape(Kind::Box, std::min(x, xe), std::min(y, ye), std::abs(xe - x), std::abs(ye - y), t, Ink::Black);
    if (thing.w == 0 || thing.h == 0) return Skip(c, "BOX", "its box has no area");
    // The radius in the eighths of half the shorter side that the shared painter rounds by.
    const std::int64_t half = std::min(thing.w, thing.h) / 2;
    thing.rounding = half > 0 ? int(std::clamp<std::int64_t>((radius * 8 + half / 2) / half, 0, 8)) : 0;
    Draw(std::move(thing), c, "BOX");
}

void TsplPrinter::Round(const LineCommand& c, std::string_view name, const std::vector<LineParam>& p) {
    std::int64_t x, y;
    long long w, h, t;
    const bool circle = name == "CIRCLE";
    if (!Position(p, 0, x, y) || p.size() < (circle ? 4u : 5u) || !ParamNumber(p[2], 1, LabelCanvasSide, w) ||
        !ParamNumber(p[3], 1, LabelCanvasSide, h) || (!circle && !ParamNumber(p[4], 1, LabelCanvasSide, t)))
        return Skip(c, name, circle ? "its position, diameter and thickness are not given"
                                    : "its position, width, height and thickness are not given");
    if (circle) t = h, h = w;
    Draw(Shape(Kind::Ellipse, x, y, w, h, t, Ink::Black), c, name);
}

void TsplPrinter::Barcode(const LineCommand& c, const std::vector<LineParam>& p) {
    std::int64_t x, y;
    std::string data;
    long long height, text, narrow, wide;
    if (!Position(p, 0, x, y) || p.size() < 9 || !Quoted(p, 8, data) || !ParamNumber(p[3], 1, LabelCanvasSide, height) ||
        !ParamNumber(p[4], 0, 3, text) || !ParamNumber(p[6], 1, 10, narrow) || !ParamNumber(p[7], 1, 30, wide))
        return Skip(c, "BARCODE", "its position, type, height, text (0 to 3), rotation, bar widths and quoted data "
                                  "are not given");
    const int quarters = Quarters(p[5]);
    if (quarters < 0) return Skip(c, "BARCODE", "its rotation is not 0, 90, 180 or 270");
    std::string type = p[2].text;
    for (char& ch : type) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    zpl::Barcode code;
    if (type == "128" || type == "128M") code.kind = "BC";
    else if (type == "39" || type == "39S" || type == "39C") code.kind = "B3", code.check = type == "39C";
    else if (type == "93") code.kind = "BA";
    else if (type == "25" || type == "25C") code.kind = "B2", code.check = type == "25C";
    else if (type == "EAN13") code.kind = "BE";
    else if (type == "EAN8") code.kind = "B8";
    else if (type == "UPCA") code.kind = "BU";
    else if (type == "UPCE") code.kind = "B9";
    else if (type == "CODA") code.kind = "BK";
    else return Skip(c, "BARCODE", "its type \"" + p[2].text + "\" is not one the printer draws");
    code.height = int(height);
    code.line = text > 0;
    code.moduleWidth = int(narrow);
    code.ratio = double(std::max(wide, narrow)) / double(narrow);
    code.dpi = dpi_;
    std::string why;
    std::optional<DotMask> dots = line_marks::Code(code, data, LabelCanvasDots, why);
    if (!dots) return Skip(c, "BARCODE", why);
    Draw(line_marks::TurnedAbout(std::move(*dots), quarters, x, y), c, "BARCODE");
}

void TsplPrinter::Qr(const LineCommand& c, const std::vector<LineParam>& p) {
    std::int64_t x, y;
    std::string data;
    long long cell;
    if (!Position(p, 0, x, y) || p.size() < 7 || !Quoted(p, 6, data) || !ParamNumber(p[3], 1, 10, cell))
        return Skip(c, "QRCODE", "its position, error level, cell width (1 to 10), mode, rotation and quoted data "
                                 "are not given");
    const std::string& level = p[2].text;
    if (level != "L" && level != "M" && level != "Q" && level != "H")
        return Skip(c, "QRCODE", "its error level is not L, M, Q or H");
    const int quarters = Quarters(p[5]);
    if (quarters < 0) return Skip(c, "QRCODE", "its rotation is not 0, 90, 180 or 270");
    zpl::Barcode code;
    code.kind = "BQ";
    code.magnification = int(cell);
    std::string why;
    std::optional<DotMask> dots =
        line_marks::Code(code, std::string{level[0], 'A', ','} + data, LabelCanvasDots, why);
    if (!dots) return Skip(c, "QRCODE", why);
    Draw(line_marks::TurnedAbout(std::move(*dots), quarters, x, y), c, "QRCODE");
}

void TsplPrinter::DataMatrix(const LineCommand& c, const std::vector<LineParam>& p) {
    std::int64_t x, y;
    std::string data;
    long long w, h, module = 0;
    if (!Position(p, 0, x, y) || p.size() < 5 || !Quoted(p, 4, data) || !ParamNumber(p[2], 1, LabelCanvasSide, w) ||
        !ParamNumber(p[3], 1, LabelCanvasSide, h))
        return Skip(c, "DMATRIX", "its position, width, height and quoted data are not given");
    if (p.size() > 5) {
        std::string xm = p[4].text;
        if (!xm.empty() && (xm[0] == 'x' || xm[0] == 'X')) xm.erase(0, 1);
        if (!ParamNumber(LineParam{xm}, 1, 100, module)) return Skip(c, "DMATRIX", "its module size is not 1 to 100");
    }
    zpl::Barcode code;
    code.kind = "BX";
    code.magnification = 1;
    std::string why;
    std::optional<DotMask> modules = line_marks::Code(code, data, LabelCanvasDots, why);
    if (!modules) return Skip(c, "DMATRIX", why);
    if (module == 0)  // the largest modules that fit its area
        module = std::max<long long>(1, std::min(w / std::max<std::int64_t>(modules->Across(), 1),
                                                 h / std::max<std::int64_t>(modules->Down(), 1)));
    if (modules->Across() * module * modules->Down() * module > LabelCanvasDots)
        return Skip(c, "DMATRIX", "it would be larger than the label");
    Draw(line_marks::TurnedAbout(line_marks::Magnified(*modules, int(module), int(module)), 0, x, y), c, "DMATRIX");
}

void TsplPrinter::Pdf417(const LineCommand& c, const std::vector<LineParam>& p) {
    std::int64_t x, y;
    std::string data;
    long long w, h;
    if (!Position(p, 0, x, y) || p.size() < 6 || !Quoted(p, 5, data) || !ParamNumber(p[2], 1, LabelCanvasSide, w) ||
        !ParamNumber(p[3], 1, LabelCanvasSide, h))
        return Skip(c, "PDF417", "its position, width, height, rotation and quoted data are not given");
    const int quarters = Quarters(p[4]);
    if (quarters < 0) return Skip(c, "PDF417", "its rotation is not 0, 90, 180 or 270");
    zpl::Barcode code;
    code.kind = "B7";
    code.dpi = dpi_;
    for (std::size_t i = 5; i + 1 < p.size(); ++i) {
        const std::string& o = p[i].text;
        long long v = 0;
        if (o.empty()) continue;
        const char k = char(std::toupper(static_cast<unsigned char>(o[0])));
        const bool number = ParamNumber(LineParam{o.substr(1)}, 0, 90, v);
        if (k == 'T') code.truncated = o.size() == 1 || v != 0;
        else if (!number) return Skip(c, "PDF417", "its option " + o + " is not a letter and a number");
        else if (k == 'E') code.security = int(v);
        else if (k == 'W') code.moduleWidth = int(std::max(1LL, v));
        else if (k == 'H') code.magnification = int(v);
        else if (k == 'C') code.columns = int(v);
        else if (k == 'R') code.rows = int(v);
    }
    std::string why;
    std::optional<DotMask> dots = line_marks::Code(code, data, LabelCanvasDots, why);
    if (!dots) return Skip(c, "PDF417", why);
    Draw(line_marks::TurnedAbout(std::move(*dots), quarters, x, y), c, "PDF417");
}
