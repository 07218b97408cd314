// EPL2's drawing commands: their parameters read, and what they draw added
// to the image buffer at the reference point.
#include "printer/epl.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "printer/line_marks.h"

namespace {

struct Cell {
    int width, height;
};

// Fonts 1-5 at 203 and 300 dpi; 600 dpi twice 300's.
Cell FontCell(int font, int dpi) {
    static constexpr Cell At203[] = {{8, 12}, {10, 16}, {12, 20}, {14, 24}, {32, 48}};
    static constexpr Cell At300[] = {{12, 20}, {16, 28}, {20, 36}, {24, 44}, {48, 80}};
    if (dpi < 300) return At203[font - 1];
    const Cell c = At300[font - 1];
    return dpi >= 600 ? Cell{c.width * 2, c.height * 2} : c;
}

// The quoted data, the last parameter.
bool QuotedData(const std::vector<LineParam>& p, std::size_t at, std::string& data) {
    if (p.size() <= at || !p.back().quoted) return false;
    data = p.back().text;
    return true;
}

}  // namespace

void EplPrinter::Text(const LineCommand& c, std::string_view params) {
    const std::vector<LineParam> p = SplitParams(params);
    long long x, y, rotation, font, timesX, timesY;
    if (p.size() < 8 || !ParamNumber(p[0], 0, LabelCanvasSide, x) || !ParamNumber(p[1], 0, LabelCanvasSide, y) ||
        !ParamNumber(p[2], 0, 3, rotation))
        return Skip(c, "A", "its position or rotation (0 to 3) is not given");
    if (!ParamNumber(p[3], 1, 5, font)) return Skip(c, "A", "its font is not 1 to 5 (soft fonts are not kept)");
    if (!ParamNumber(p[4], 1, 8, timesX) || timesX == 7 || !ParamNumber(p[5], 1, 9, timesY))
        return Skip(c, "A", "its multipliers are not 1 to 6 or 8 across, 1 to 9 down");
    const std::string& mode = p[6].text;
    if (mode != "N" && mode != "R") return Skip(c, "A", "it is neither N (normal) nor R (reverse)");
    std::string data;
    if (!QuotedData(p, 7, data)) return Skip(c, "A", "its data is not in quotes (variables and counters are not kept)");
    if (font == 5)  // font 5 has capitals only
        for (char& ch : data) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    const Cell cell = FontCell(int(font), dpi_);
    DotMask dots = line_marks::BitmapText(line_marks::Characters(data), cell.width, cell.height, int(timesX),
                                          int(timesY), LabelCanvasDots);
    if (dots.Across() == 0 && !data.empty()) return Skip(c, "A", "its text would be larger than the label");
    CanvasThing thing = line_marks::TurnedAbout(std::move(dots), int(rotation), originX_ + x, originY_ + y);
    if (mode == "R") {
        // Reverse: white characters on black, over the text's cell.
        CanvasThing back;
        back.kind = CanvasThing::Kind::Box;
        back.x = thing.x, back.y = thing.y, back.w = thing.mask.Across(), back.h = thing.mask.Down();
        back.t = std::max(back.w, back.h);
        Draw(std::move(back), c, "A");
        thing.ink = printing::Ink::White;
    }
    Draw(std::move(thing), c, "A");
}

void EplPrinter::Barcode(const LineCommand& c, std::string_view params) {
    const std::vector<LineParam> p = SplitParams(params);
    long long x, y, rotation, narrow, wide, height;
    if (p.size() < 9 || !ParamNumber(p[0], 0, LabelCanvasSide, x) || !ParamNumber(p[1], 0, LabelCanvasSide, y) ||
        !ParamNumber(p[2], 0, 3, rotation))
        return Skip(c, "B", "its position or rotation (0 to 3) is not given");
    if (!ParamNumber(p[4], 1, 10, narrow) || !ParamNumber(p[5], 1, 30, wide) ||
        !ParamNumber(p[6], 1, LabelCanvasSide, height))
        return Skip(c, "B", "its bar widths (1 to 10, 1 to 30) or height are not given");
    const std::string& type = p[3].text;
    zpl::Barcode code;
    if (type == "1" || type == "1A" || type == "1B" || type == "1C") code.kind = "BC";
    else if (type == "3" || type == "3C") code.kind = "B3", code.check = type == "3C";
    else if (type == "9") code.kind = "BA";
    else if (type == "2" || type == "2C") code.kind = "B2", code.check = type == "2C";
    else if (type == "E30") code.kind = "BE";
    else if (type == "E80") code.kind = "B8";
    else if (type == "UA0") code.kind = "BU";
    else if (type == "UE0") code.kind = "B9";
    else if (type == "K") code.kind = "BK";
    else return Skip(c, "B", "its barcode type " + type + " is not one the printer draws");
    if (p[7].text != "B" && p[7].text != "N") return Skip(c, "B", "its text line is neither B nor N");
    std::string data;
    if (!QuotedData(p, 8, data)) return Skip(c, "B", "its data is not in quotes");
    code.height = int(height);
    code.line = p[7].text == "B";
    code.moduleWidth = int(narrow);
    code.ratio = double(std::max(wide, narrow)) / double(narrow);
    code.dpi = dpi_;
    std::string why;
    std::optional<DotMask> dots = line_marks::Code(code, data, LabelCanvasDots, why);
    if (!dots) return Skip(c, "B", why);
    Draw(line_marks::TurnedAbout(std::move(*dots), int(rotation), originX_ + x, originY_ + y), c, "B");
}

void EplPrinter::Code2D(const LineCommand& c, std::string_view params) {
    const std::vector<LineParam> p = SplitParams(params);
    long long x, y;
    if (p.size() < 4 || !ParamNumber(p[0], 0, LabelCanvasSide, x) || !ParamNumber(p[1], 0, LabelCanvasSide, y))
        return Skip(c, "b", "its position is not given");
    std::string data;
    if (!QuotedData(p, 3, data)) return Skip(c, "b", "its data is not in quotes");
    const std::string& type = p[2].text;
    zpl::Barcode code;
    code.dpi = dpi_;
    char level = 'M';
    // The options between the type and the data: a letter and its value.
    for (std::size_t i = 3; i + 1 < p.size(); ++i) {
        const std::string& o = p[i].text;
        if (o.empty()) continue;
        long long v = 0;
        const bool number = ParamNumber(LineParam{o.substr(1)}, 0, 1000, v);
        if (type == "Q" && o[0] == 'e' && o.size() == 2) level = o[1];
        else if (type == "Q" && o[0] == 's' && number) code.magnification = int(v);
        else if (type == "D" && o[0] == 'h' && number) code.magnification = int(v);
        else if (type == "A" && o[0] == 'm' && number) code.magnification = int(v);
        else if (type == "P" && o[0] == 'x' && number) code.moduleWidth = int(v);
        else if (type == "P" && o[0] == 'y' && number) code.magnification = int(v);
        else if (type == "P" && o[0] == 'l' && number) code.security = int(v);
        else if (type == "P" && o[0] == 't') code.truncated = true;
    }
    if (type == "Q") {
        if (level != 'L' && level != 'M' && level != 'Q' && level != 'H')
            return Skip(c, "b", "its error level is not L, M, Q or H");
        code.kind = "BQ";
        if (code.magnification == 0) code.magnification = 3;
        data = std::string{level, 'A', ','} + data;  // as zpl_codes.h reads a QR code's level
    } else if (type == "D") {
        code.kind = "BX";
        if (code.magnification == 0) code.magnification = 6;
    } else if (type == "P") {
        code.kind = "B7";
    } else if (type == "A") {
        code.kind = "BO";
        if (code.magnification == 0) code.magnification = 4;
    } else if (type == "M") {
        code.kind = "BD";
    } else {
        return Skip(c, "b", "its type " + type + " is not Q, D, P, A or M");
    }
    std::string why;
    std::optional<DotMask> dots = line_marks::Code(code, data, LabelCanvasDots, why);
    if (!dots) return Skip(c, "b", why);
    Draw(line_marks::TurnedAbout(std::move(*dots), 0, originX_ + x, originY_ + y), c, "b");
}

void EplPrinter::Graphic(const LineCommand& c, std::string_view params) {
    const std::vector<LineParam> p = SplitParams(params);
    long long x, y, across, down;
    if (p.size() < 4 || !ParamNumber(p[0], 0, LabelCanvasSide, x) || !ParamNumber(p[1], 0, LabelCanvasSide, y) ||
        !ParamNumber(p[2], 1, LabelMaxWidth / 8, across) || !ParamNumber(p[3], 1, LabelCanvasSide, down))
        return Skip(c, "GW", "its position and size are not given (at most " + std::to_string(LabelMaxWidth / 8) +
                                 " bytes a row, " + std::to_string(LabelCanvasSide) + " rows)");
    if (std::uint64_t(across) * std::uint64_t(down) > LineBinaryBytes)
        return Skip(c, "GW", "it declares more than the " + std::to_string(LineBinaryBytes) + " bytes the printer holds");
    if (p.size() > 4 && c.data.empty())
        return Skip(c, "GW", "its data did not follow its size");
    // A 0 bit prints black; data short of the size leaves the rest white.
    DotMask dots(across * 8, down);
    const std::string& data = c.data;
    for (std::int64_t r = 0; r < down; ++r) {
        std::uint8_t* row = dots.Row(r);
        for (std::int64_t k = 0; k < across; ++k) {
            const std::size_t at = std::size_t(r * across + k);
            if (at >= data.size()) break;
            const auto black = std::uint8_t(~static_cast<unsigned char>(data[at]));
            for (int bit = 0; bit < 8; ++bit)
                if (black >> (7 - bit) & 1) row[(k * 8 + bit) / 8] |= std::uint8_t(1u << ((k * 8 + bit) % 8));
        }
    }
    if (data.size() < std::size_t(across * down))
        Notice("printer: GW at byte " + std::to_string(c.offset) + " ended after " + std::to_string(data.size()) +
               " of its " + std::to_string(across * down) + " bytes: the rest is white");
    Draw(line_marks::TurnedAbout(std::move(dots), 0, originX_ + x, originY_ + y), c, "GW");
}

void EplPrinter::Line(const LineCommand& c, std::string_view name, std::string_view params) {
    const std::vector<LineParam> p = SplitParams(params);
    long long x, y, w, h;
    if (p.size() < 4 || !ParamNumber(p[0], 0, LabelCanvasSide, x) || !ParamNumber(p[1], 0, LabelCanvasSide, y) ||
        !ParamNumber(p[2], 1, LabelCanvasSide, w) || !ParamNumber(p[3], 1, LabelCanvasSide, h))
        return Skip(c, name, "its position, width and height are not given");
    CanvasThing thing;
    thing.kind = CanvasThing::Kind::Box;
    thing.x = originX_ + x, thing.y = originY_ + y, thing.w = w, thing.h = h, thing.t = std::max(w, h);
    thing.ink = name == "LE" ? printing::Ink::Reverse : name == "LW" ? printing::Ink::White : printing::Ink::Black;
    Draw(std::move(thing), c, name);
}

void EplPrinter::Diagonal(const LineCommand& c, std::string_view params) {
    const std::vector<LineParam> p = SplitParams(params);
    long long x1, y1, t, x2, y2;
    if (p.size() < 5 || !ParamNumber(p[0], 0, LabelCanvasSide, x1) || !ParamNumber(p[1], 0, LabelCanvasSide, y1) ||
        !ParamNumber(p[2], 1, LabelCanvasSide, t) || !ParamNumber(p[3], 0, LabelCanvasSide, x2) ||
        !ParamNumber(p[4], 0, LabelCanvasSide, y2))
        return Skip(c, "LS", "its ends and thickness are not given");
    CanvasThing thing;
    thing.kind = x1 == x2 || y1 == y2 ? CanvasThing::Kind::Box : CanvasThing::Kind::Diagonal;
    thing.x = originX_ + std::min(x1, x2), thing.y = originY_ + std::min(y1, y2);
    if (thing.kind == CanvasThing::Kind::Box) {
        // Straight: as long as its ends are apart, its thickness across.
        thing.w = x1 == x2 ? t : std::abs(x2 - x1), thing.h = y1 == y2 ? t : std::abs(y2 - y1);
        thing.t = std::max(thing.w, thing.h);
    } else {
        thing.w = std::abs(x2 - x1) + t, thing.h = std::abs(y2 - y1) + 1, thing.t = t;
    }
    thing.rising = (x2 > x1) != (y2 > y1);
    Draw(std::move(thing), c, "LS");
}

void EplPrinter::Box(const LineCommand& c, std::string_view params) {
    const std::vector<LineParam> p = SplitParams(params);
    long long x1, y1, t, x2, y2;
    if (p.size() < 5 || !ParamNumber(p[0], 0, LabelCanvasSide, x1) || !ParamNumber(p[1], 0, LabelCanvasSide, y1) ||
        !ParamNumber(p[2], 1, LabelCanvasSide, t) || !ParamNumber(p[3], 0, LabelCanvasSide, x2) ||
        !ParamNumber(p[4], 0, LabelCanvasSide, y2))
        return Skip(c, "X", "its corners and thickness are not given");
    CanvasThing thing;
    thing.kind = CanvasThing::Kind::Box;
    thing.x = originX_ + std::min(x1, x2), thing.y = originY_ + std::min(y1, y2);
    thing.w = std::abs(x2 - x1), thing.h = std::abs(y2 - y1), thing.t = t;
    if (thing.w == 0 || thing.h == 0) return Skip(c, "X", "its box has no area");
    Draw(std::move(thing), c, "X");
}
