// TSPL's names and its settings; the drawing commands are tspl_commands.cpp's.
#include "printer/tspl.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "display/geometry.h"

namespace {

std::string Upper(std::string_view s) {
    std::string out;
    for (const char c : s) out += char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool Quiet(std::string_view name) {
    static constexpr std::string_view Names[] = {
        "GAP",       "BLINE",     "OFFSET",      "SPEED",      "DENSITY",    "SET",        "CODEPAGE",
        "SHIFT",     "LIMITFEED", "HOME",        "FEED",       "BACKFEED",   "BACKUP",     "FORMFEED",
        "SOUND",     "CUT",       "CUTTER",      "PEEL",       "TEAR",       "SELFTEST",   "INITIALPRINTER",
        "GAPDETECT", "BLINEDETECT", "AUTODETECT", "COUNTRY",   "EOP",        "EOJ",        "DELAY"};
    return std::find(std::begin(Names), std::end(Names), name) != std::end(Names);
}

}  // namespace

// A length: inches, or millimetres or dots as its unit says; nothing when
// it is no length of at most LabelCanvasSide dots.
static bool Length(std::string text, int dpi, std::int64_t& dots) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    double per = dpi;  // inches
    for (const auto& [unit, scale] : {std::pair<const char*, double>{"mm", dpi / 25.4}, {"dot", 1.0}})
        if (const std::size_t at = text.find(unit); at != std::string::npos) {
            text.erase(at);
            per = scale;
        }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    const double v = std::strtod(text.c_str(), nullptr) * per;
    if (!(v >= 1 && v <= LabelCanvasSide)) return false;
    dots = std::llround(v);
    return true;
}

TsplPrinter::TsplPrinter(int dpi, int labelWidth)
    : LinePrinter(dpi, true, "PRINT"),
      width_(labelWidth > 0 ? std::min<std::int64_t>(labelWidth, LabelMaxWidth) : 4 * dpi),
      height_(6 * std::int64_t(dpi)) {}

std::uint64_t TsplPrinter::BinaryLength(std::string_view head, char at) {
    // A graphic's head is short: a long line is no graphic, and is not split again at each comma.
    if (at != ',' || head.size() < 7 || head.size() > 64 || Upper(head.substr(0, 7)) != "BITMAP ") return 0;
    const std::vector<LineParam> p = SplitParams(head.substr(7));
    long long x, y, across, down, mode;
    if (p.size() != 5 || !ParamNumber(p[0], 0, LabelCanvasSide, x) || !ParamNumber(p[1], 0, LabelCanvasSide, y) ||
        !ParamNumber(p[2], 1, LabelMaxWidth / 8, across) || !ParamNumber(p[3], 1, LabelCanvasSide, down) ||
        !ParamNumber(p[4], 0, 2, mode))
        return 0;
    const std::uint64_t bytes = std::uint64_t(across) * std::uint64_t(down);
    return bytes <= LineBinaryBytes ? bytes : 0;
}

bool TsplPrinter::Position(const std::vector<LineParam>& p, std::size_t at, std::int64_t& x, std::int64_t& y) const {
    long long a, b;
    if (p.size() < at + 2 || !ParamNumber(p[at], 0, LabelCanvasSide, a) || !ParamNumber(p[at + 1], 0, LabelCanvasSide, b))
        return false;
    x = originX_ + a;
    y = originY_ + b;
    return true;
}

void TsplPrinter::Command(const LineCommand& c) {
    std::string_view t = c.text;
    if (!t.empty() && t[0] == 0x1B) return;  // ESC ! c: the printer's immediate commands, nothing on the label
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\r' || t.back() == '\t')) t.remove_suffix(1);
    if (t.empty()) return;
    const std::size_t space = std::min(t.find(' '), t.size());
    const std::string name = Upper(t.substr(0, space));
    const std::vector<LineParam> p = SplitParams(space < t.size() ? t.substr(space + 1) : std::string_view{});
    if (Quiet(name)) return;
    long long a = 0, b = 0;
    if (name == "SIZE") {
        std::int64_t w, h;
        if (p.size() < 2 || !Length(p[0].text, dpi_, w) || !Length(p[1].text, dpi_, h) || w > LabelMaxWidth)
            return Skip(c, name, "its size is not two lengths (inches, mm or dot) of at most " +
                                     std::to_string(LabelMaxWidth) + " dots across");
        width_ = w;
        height_ = h;
    } else if (name == "DIRECTION") {
        if (!ParamNumber(p[0], 0, 1, a) || (p.size() > 1 && !ParamNumber(p[1], 0, 1, b)))
            return Skip(c, name, "its direction and mirror are not 0 or 1");
        turned_ = a == 1;
        mirrored_ = b == 1;
    } else if (name == "REFERENCE") {
        if (p.size() < 2 || !ParamNumber(p[0], 0, LabelCanvasSide, a) || !ParamNumber(p[1], 0, LabelCanvasSide, b))
            return Skip(c, name, "its reference point is not two positions in dots");
        originX_ = a;
        originY_ = b;
    } else if (name == "CLS") {
        ClearLabel(c);
    } else if (name == "PRINT") {
        if (!ParamNumber(p[0], 1, 999999999, a)) return Skip(c, name, "its count is not 1 or more");
        if (p.size() > 1 && !ParamNumber(p[1], 1, 999999999, b)) return Skip(c, name, "its copies are not 1 or more");
        PrintLabel(std::min(a * std::max(b, 1LL), LineMaxCopies + 1), c, name);
    } else if (name == "BITMAP") {
        Bitmap(c, p);
    } else if (name == "TEXT") {
        Text(c, p);
    } else if (name == "BAR" || name == "REVERSE" || name == "ERASE") {
        Area(c, name, p);
    } else if (name == "BOX") {
        Box(c, p);
    } else if (name == "CIRCLE" || name == "ELLIPSE") {
        Round(c, name, p);
    } else if (name == "BARCODE") {
        Barcode(c, p);
    } else if (name == "QRCODE") {
        Qr(c, p);
    } else if (name == "DMATRIX") {
        DataMatrix(c, p);
    } else if (name == "PDF417") {
        Pdf417(c, p);
    } else if (name == "DOWNLOAD" || name == "PUTBMP" || name == "PUTPCX" || name == "PUTPNG") {
        Skip(c, name, "stored files are not kept");
    } else {
        Skip(c, name.size() > 16 ? name.substr(0, 16) + "..." : name, "unknown command");
    }
}
