// EPL2's names and its settings; the drawing commands are epl_commands.cpp's.
#include "printer/epl.h"

#include <algorithm>
#include <cctype>

#include "display/geometry.h"

namespace {

// Settings that change nothing on the paper, and requests that print
// nothing: read and skipped quietly.
bool Quiet(std::string_view name) {
    static constexpr std::string_view Names[] = {"D",  "S",  "O",  "I",  "JB", "JF", "JC", "UN", "UP", "US", "UQ",
                                                 "UE", "UI", "UA", "UB", "UF", "U",  "Y",  "oR", "oB", "oE", "oH",
                                                 "oM", "oW", "EI", "EK", "ES", "TT", "TS", "^e", "^@", "W",  "r"};
    return std::find(std::begin(Names), std::end(Names), name) != std::end(Names);
}

// The commands with a two-letter name; the rest are one letter.
bool TwoLetters(std::string_view two) {
    static constexpr std::string_view Names[] = {"GW", "LO", "LE", "LW", "LS", "ZB", "ZT", "JB", "JF", "JC",
                                                 "UN", "UP", "US", "UQ", "UE", "UI", "UA", "UB", "UF", "oR",
                                                 "oB", "oE", "oH", "oM", "oW", "EI", "EK", "ES", "TT", "TS",
                                                 "^e", "^@", "GG", "GK", "GI", "GM", "FS", "FE", "FK", "FR", "FI"};
    return std::find(std::begin(Names), std::end(Names), two) != std::end(Names);
}

}  // namespace

EplPrinter::EplPrinter(int dpi, int labelWidth)
    : LinePrinter(dpi, false, "P"),
      width_(labelWidth > 0 ? std::min<std::int64_t>(labelWidth, LabelMaxWidth) : 4 * dpi),
      height_(6 * std::int64_t(dpi)) {}

std::uint64_t EplPrinter::BinaryLength(std::string_view head, char) {
    // A graphic's head is short: a long line is no graphic, and is not split again at each comma.
    if (head.size() > 40 || head.substr(0, 2) != "GW") return 0;
    const std::vector<LineParam> p = SplitParams(head.substr(2));
    long long x, y, across, down;
    if (p.size() != 4 || !ParamNumber(p[0], 0, LabelCanvasSide, x) || !ParamNumber(p[1], 0, LabelCanvasSide, y) ||
        !ParamNumber(p[2], 1, LabelMaxWidth / 8, across) || !ParamNumber(p[3], 1, LabelCanvasSide, down))
        return 0;
    const std::uint64_t bytes = std::uint64_t(across) * std::uint64_t(down);
    return bytes <= LineBinaryBytes ? bytes : 0;
}

void EplPrinter::Command(const LineCommand& c) {
    std::string_view t = c.text;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\r')) t.remove_suffix(1);
    if (t.empty() || t[0] == ';') return;
    const std::size_t length = t.size() >= 2 && TwoLetters(t.substr(0, 2)) ? 2 : 1;
    const std::string_view name = t.substr(0, length), params = t.substr(length);
    if (Quiet(name)) return;
    const std::vector<LineParam> p = SplitParams(params);
    long long a = 0, b = 0;
    if (name == "N") {
        ClearLabel(c);
    } else if (name == "q") {
        if (!ParamNumber(p[0], 1, LabelMaxWidth, a))
            return Skip(c, name, "its width is not 1 to " + std::to_string(LabelMaxWidth) + " dots");
        width_ = a;
    } else if (name == "Q") {
        if (!ParamNumber(p[0], 1, LabelCanvasSide, a))
            return Skip(c, name, "its length is not 1 to " + std::to_string(LabelCanvasSide) + " dots");
        height_ = a;  // the gap or black line and the offset are the paper's, not the picture's
    } else if (name == "R") {
        if (p.size() < 2 || !ParamNumber(p[0], 0, LabelCanvasSide, a) || !ParamNumber(p[1], 0, LabelCanvasSide, b))
            return Skip(c, name, "its reference point is not two positions in dots");
        originX_ = a;
        originY_ = b;
    } else if (name == "ZT" || name == "ZB") {
        fromBottom_ = name == "ZB";
    } else if (name == "P") {
        if (!ParamNumber(p[0], 1, 65535, a)) return Skip(c, name, "its count is not 1 to 65535");
        if (p.size() >= 2 && !ParamNumber(p[1], 1, 65535, b)) return Skip(c, name, "its copies are not 1 to 65535");
        PrintLabel(a * std::max(b, 1LL), c, name);
    } else if (name == "A") {
        Text(c, params);
    } else if (name == "B") {
        Barcode(c, params);
    } else if (name == "b") {
        Code2D(c, params);
    } else if (name == "GW") {
        Graphic(c, params);
    } else if (name == "LO" || name == "LE" || name == "LW") {
        Line(c, name, params);
    } else if (name == "LS") {
        Diagonal(c, params);
    } else if (name == "X") {
        Box(c, params);
    } else if (name == "GG" || name == "FR") {
        Skip(c, name, "stored graphics and forms are not kept");
    } else {
        Skip(c, name, "unknown command");
    }
}
