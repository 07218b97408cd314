// The commands, one by one, into the label being read: settings, fields,
// graphics, stores. A command whose parameters cannot be used is skipped
// whole (ZplState::Skip), as the printer ignores it.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "printer/zpl_state.h"

namespace {

// A command's parameters, split at the delimiter.
class Params {
public:
    explicit Params(std::string_view text) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = text.find(',', start);
            parts_.push_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    }
    std::string_view Text(std::size_t i) const { return i < parts_.size() ? parts_[i] : std::string_view(); }
    bool Given(std::size_t i) const { return !Trim(Text(i)).empty(); }
    // An integer in [low, high], `otherwise` when absent; nothing when it is
    // there but no number or out of range.
    std::optional<std::int64_t> Int(std::size_t i, std::int64_t otherwise, std::int64_t low, std::int64_t high) const {
        const std::string_view t = Trim(Text(i));
        if (t.empty()) return otherwise;
        std::int64_t v = 0;
        const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (error != std::errc() || end != t.data() + t.size() || v < low || v > high) return std::nullopt;
        return v;
    }
    // A measure (^MU): in dots as Int when `dotsPerUnit` is 1, else a
    // number of the unit (inches, millimetres, or dots of another
    // resolution) turned into dots and then held to [low, high].
    std::optional<std::int64_t> Dots(std::size_t i, std::int64_t otherwise, std::int64_t low, std::int64_t high,
                                     double dotsPerUnit) const {
        if (dotsPerUnit == 1.0) return Int(i, otherwise, low, high);
        const std::string t(Trim(Text(i)));
        if (t.empty()) return otherwise;
        char* end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        if (end != t.c_str() + t.size() || !std::isfinite(v) || std::abs(v) > 1e7) return std::nullopt;
        const std::int64_t dots = std::llround(v * dotsPerUnit);
        if (dots < low || dots > high) return std::nullopt;
        return dots;
    }
    std::optional<double> Real(std::size_t i, double otherwise, double low, double high) const {
        const std::string t(Trim(Text(i)));
        if (t.empty()) return otherwise;
        char* end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        if (end != t.c_str() + t.size() || !(v >= low && v <= high)) return std::nullopt;
        return v;
    }
    char Char(std::size_t i, char otherwise) const {
        const std::string_view t = Trim(Text(i));
        return t.empty() ? otherwise : char(std::toupper(static_cast<unsigned char>(t[0])));
    }
    bool YesNo(std::size_t i, bool otherwise) const { return Char(i, otherwise ? 'Y' : 'N') == 'Y'; }
    std::size_t Count() const { return parts_.size(); }

private:
    static std::string_view Trim(std::string_view t) {
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        return t;
    }
    std::vector<std::string_view> parts_;
};

bool Orientation(char c) { return c == 'N' || c == 'R' || c == 'I' || c == 'B'; }

// Commands that set what a real printer does with its media, memory or
// ports, never what is on the label: read and skipped quietly.
// Two-letter names as numbers, so that a list is searched without string compares.
constexpr int Code(std::string_view n) { return n.size() == 2 ? (n[0] << 8 | n[1]) : -1; }
template <std::size_t N>
bool Among(const std::string_view (&names)[N], std::string_view n) {
    const int code = Code(n);
    for (const std::string_view& name : names)
        if (Code(name) == code) return true;
    return false;
}

bool Quiet(const ZplCommand& c) {
    static constexpr std::string_view Caret[] = {"MM", "MN", "MT", "MD", "JU", "PR", "MF", "MP", "ML", "MC", "JM",
                                                 "JZ", "JS", "JT", "JJ", "KL", "KD", "KP", "SZ", "SE", "SC", "SL",
                                                 "SP", "SX", "SS", "ST", "XB", "PP", "PH", "PF", "HH", "HW", "HZ",
                                                 "HF", "HG", "HT", "HV", "HY", "JB", "JI", "JW", "JH", "CW",
                                                 "CV", "CM", "CO", "FP", "FL", "FC", "PA", "TO", "WD", "NI", "NS",
                                                 "NC", "NT", "SO", "SQ", "SR", "MW", "JX"};
    static constexpr std::string_view Tilde[] = {"SD", "JS", "TA", "JC", "JD", "JE", "JL", "JR", "RO", "WC", "PS",
                                                 "PP", "PH", "JA", "JB", "JF", "JG", "JI", "JN", "JO", "JP", "JQ",
                                                 "JX", "KB", "NC", "NT", "RO", "SD", "HS", "HI", "HM", "HB", "HD",
                                                 "HQ", "HU", "CC", "CT", "CD", "MD", "EG", "WQ"};
    const std::string_view n = c.name;
    if (c.prefix == '^') return n == "CC" || n == "CT" || n == "CD" || Among(Caret, n);
    return Among(Tilde, n);
}

std::string Name(const ZplCommand& c) { return std::string(1, c.prefix) + c.name; }

}  // namespace

void ZplState::Notice(std::string text) {
    notices.Say(std::move(text));
}

void ZplState::Skip(const ZplCommand& command, const std::string& why) {
    ++skipped;
    if (label.open) ++label.skipped;
    Notice("printer: skipped " + Name(command) + (command.name == "A" ? std::string(command.params.substr(0, 1)) : "") +
           " at byte " + std::to_string(command.offset) + ": " + why + " (" + std::to_string(skipped) +
           " skipped so far)");
}

void ZplState::Substitute(const ZplCommand& command, const std::string& how) {
    ++substituted;
    Notice("printer: " + Name(command) + (command.name == "A" ? std::string(command.params.substr(0, 1)) : "") +
           " at byte " + std::to_string(command.offset) + ": " + how + " (" + std::to_string(substituted) +
           " drawn otherwise so far)");
}

void ZplState::Command(const ZplCommand& c) {
    const Params p(c.params);
    const std::string& n = c.name;
    const bool caret = c.prefix == '^';
    const double unit = settings.dotsPerUnit;  // ^MU

    // Outside a label only the commands that stand alone act.
    if (caret && n == "XA") {
        if (label.open) EndLabel(c.offset, false);  // a label without its ^XZ: printed as it was, and said
        label = ZplLabelState{};
        label.open = true;
        label.from = c.offset;
        field = ZplField{};
        return;
    }
    if (label.storing && !(caret && n == "XZ")) {
        // ^DF: the format's commands are kept to be drawn when recalled.
        label.storedBytes += c.params.size() + c.name.size() + 1;
        if (label.storedBytes > ZplFormatBytes) {
            Skip(c, "the format being stored is longer than the " + std::to_string(ZplFormatBytes) +
                        " bytes the printer holds");
            label.storing = false;
            label.stored.clear();
            return;
        }
        label.stored.push_back(c);
        return;
    }
    if (caret && n == "XZ") {
        if (!label.open) return;
        if (label.storing) {
            StoreFormat(label.storeName, std::move(label.stored), label.storedBytes, c);
            label = ZplLabelState{};
            return;
        }
        if (!label.recall.empty() && !replaying) {
            const auto found = formats.find(label.recall);
            if (found == formats.end()) {
                Skip(c, "the format " + label.recall + " it recalls is not stored");
            } else {
                replaying = true;
                const std::vector<ZplCommand> commands = found->second;
                for (const ZplCommand& stored : commands) Command(stored);
                replaying = false;
            }
        }
        EndLabel(c.offset + 3, true);
        return;
    }

    if (Quiet(c)) return;

    // Stored graphics, outside and inside labels.
    if (!caret && n == "DG") {
        // ~DGd:o.x,t,w,data
        const std::size_t comma = c.params.find(',');
        const std::string name = ZplObjectName(std::string_view(c.params).substr(0, comma), ".GRF");
        const Params rest(comma == std::string::npos ? std::string_view() : std::string_view(c.params).substr(comma + 1));
        const auto total = rest.Int(0, -1, 1, std::int64_t(ZplGraphicBytes));
        const auto perRow = rest.Int(1, -1, 1, std::int64_t(ZplGraphicBytes));
        if (!total || !perRow || *total < 0 || *perRow < 0) return Skip(c, "its size is not a number of bytes the printer takes");
        const std::size_t dataAt = c.params.find(',', c.params.find(',', comma + 1) + 1);
        std::string why;
        auto dots = zpl::DecodeGraphic('A', std::uint64_t(*total), std::uint64_t(*perRow),
                                       dataAt == std::string::npos ? "" : std::string_view(c.params).substr(dataAt + 1),
                                       why);
        if (!dots) return Skip(c, why);
        StoreGraphic(name, std::move(*dots), c);
        return;
    }
    if (!caret && n == "DY") {
        // ~DYd:f,b,x,t,w,data: b the data's form (A hexadecimal, B binary,
        // C compressed, P a PNG in hexadecimal), x the object (G a graphic,
        // P a PNG, T / E a font, ...), t its bytes, w a graphic's bytes a row.
        const Params dy(c.params);
        const char form = dy.Char(1, 'A'), object = dy.Char(2, 'G');
        const auto total = dy.Int(3, -1, 1, std::int64_t(ZplGraphicBytes));
        const auto perRow = dy.Int(4, 0, 0, std::int64_t(ZplGraphicBytes));
        std::size_t at = std::string::npos, from = 0;
        for (int k = 0; k < 5; ++k) {
            at = c.params.find(',', from);
            if (at == std::string::npos) break;
            from = at + 1;
        }
        std::string_view data = at == std::string::npos ? std::string_view() : std::string_view(c.params).substr(at + 1);
        if (form != 'A' && form != 'B' && form != 'C' && form != 'P') return Skip(c, "its data's form is not A, B, C or P");
        if (!total || *total < 0 || !perRow) return Skip(c, "its size is not a number of bytes the printer takes");
        const bool text = form == 'C' && !data.empty() &&
                          std::all_of(data.begin(), data.end(), [](char ch) { return zpl::CompressedHexCharacter(ch); });
        if ((form == 'B' || form == 'C') && !text && std::size_t(*total) < data.size()) data = data.substr(0, std::size_t(*total));
        const std::string_view head = Params(std::string_view(c.params)).Text(0);
        if (object == 'G') {
            if (*perRow <= 0) return Skip(c, "its bytes a row are not given");
            std::string why;
            auto dots = zpl::DecodeGraphic(form == 'P' ? 'A' : form, std::uint64_t(*total), std::uint64_t(*perRow), data, why);
            if (!dots) return Skip(c, why);
            StoreGraphic(ZplObjectName(head, ".GRF"), std::move(*dots), c);
            return;
        }
        if (object == 'P') {
            std::string bytes;
            if (form == 'B') {
                bytes = std::string(data);
            } else if (form == 'A' || form == 'P') {
                // Two hexadecimal digits a byte; line ends are no part of it.
                int high = -1;
                for (const char ch : data) {
                    const int v = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
                    if (v < 0) continue;
                    if (high < 0) high = v;
                    else bytes += char(high << 4 | v), high = -1;
                }
            } else {
                return Skip(c, "a PNG object comes as A, B or P data, not C");
            }
            std::string why;
            auto dots = zpl::DecodePng(bytes, ZplFieldDots, why);
            if (!dots) return Skip(c, why);
            StoreGraphic(ZplObjectName(head, ".PNG"), std::move(*dots), c);
            return;
        }
        if (object == 'T' || object == 'E') {
            // A font: kept by name only, so that ^A@ knows it was downloaded.
            const std::string name = ZplObjectName(head, object == 'T' ? ".TTF" : ".TTE");
            if (fonts.size() >= ZplFontsStored && !fonts.count(name))
                return Skip(c, "the printer holds no more fonts (at most " + std::to_string(ZplFontsStored) + ")");
            fonts.insert(name);
            return;
        }
        return Skip(c, "its object is not a graphic (G), a PNG (P) or a font (T, E)");
    }
    if (caret && n == "ID") {
        DeleteGraphics(ZplObjectName(c.params, ".GRF"));
        return;
    }
    if (caret && n == "FX") return;  // a comment

    // Settings, which also act outside a label.
    if (caret && n == "MU") {
        // ^MUa,b,c: later measures in dots, inches or millimetres (the
        // printer's 8, 12 or 24 dots a millimetre), and a format made for b
        // dots an inch drawn at c (both given, or the conversion stays).
        const char a = p.Char(0, 'D');
        if (a != 'D' && a != 'I' && a != 'M') return Skip(c, "its units are not D, I or M");
        const auto b = p.Int(1, 0, 150, 600), to = p.Int(2, 0, 150, 600);
        if (!b || !to) return Skip(c, "its resolutions are not 150, 200, 300 or 600");
        if (p.Given(1) && p.Given(2)) settings.conversion = double(*to) / double(*b);
        const double perMillimetre = dpi >= 600 ? 24 : dpi >= 300 ? 12 : 8;
        settings.dotsPerUnit = a == 'I' ? dpi : a == 'M' ? perMillimetre : settings.conversion;
        return;
    }
    if (caret && n == "PW") {
        const auto w = p.Dots(0, 0, 2, ZplMaxWidth, unit);
        if (!w) return Skip(c, "its width is not 2 to " + std::to_string(ZplMaxWidth) + " dots");
        settings.width = int(*w);
        return;
    }
    if (caret && n == "LL") {
        const auto l = p.Dots(0, 0, 1, ZplMaxLength, unit);
        if (!l) return Skip(c, "its length is not 1 to " + std::to_string(ZplMaxLength) + " dots");
        settings.length = int(*l);
        return;
    }
    if (caret && n == "LH") {
        const auto x = p.Dots(0, 0, 0, 32000, unit), y = p.Dots(1, 0, 0, 32000, unit);
        if (!x || !y) return Skip(c, "its home is not 0 to 32000 dots");
        settings.homeX = int(*x);
        settings.homeY = int(*y);
        return;
    }
    if (caret && n == "LS") {
        const auto s = p.Dots(0, 0, -9999, 9999, unit);
        if (!s) return Skip(c, "its shift is not -9999 to 9999 dots");
        settings.shiftLeft = int(*s);
        return;
    }
    if (caret && n == "LT") {
        const auto t = p.Dots(0, 0, -120, 120, unit);
        if (!t) return Skip(c, "its shift is not -120 to 120 dots");
        settings.shiftTop = int(*t);
        return;
    }
    if (caret && n == "PO") {
        const char o = p.Char(0, 'N');
        if (o != 'N' && o != 'I') return Skip(c, "its orientation is not N or I");
        settings.inverted = o == 'I';
        return;
    }
    if (caret && n == "PM") {
        settings.mirrored = p.YesNo(0, false);
        return;
    }
    if (caret && n == "LR") {
        settings.reverseAll = p.YesNo(0, false);
        return;
    }
    if (caret && n == "FW") {
        const char o = p.Char(0, settings.orientation);
        const auto j = p.Int(1, settings.justify, 0, 2);
        if (!Orientation(o) || !j) return Skip(c, "its orientation is not N, R, I or B");
        settings.orientation = o;
        settings.justify = int(*j);
        return;
    }
    if (caret && n == "CF") {
        const char f = p.Char(0, settings.font.name);
        const auto h = p.Dots(1, 0, 1, 32000, unit), w = p.Dots(2, 0, 1, 32000, unit);
        if (!zpl::KnownFont(f) || !h || !w) return Skip(c, "its font or size is not one the printer has");
        int height = int(*h), width = int(*w);
        if (!p.Given(1) && !p.Given(2)) height = settings.font.height, width = settings.font.width;
        else if (!p.Given(1)) height = f == '0' ? width : 0;
        else if (!p.Given(2)) width = 0;
        settings.font = f == '0' ? zpl::Font{'0', height, width} : zpl::BitmapFontSize(f, height, width);
        return;
    }
    if (caret && n == "BY") {
        const auto w = p.Int(0, settings.moduleWidth, 1, 10);
        const auto r = p.Real(1, settings.ratio, 2.0, 3.0);
        const auto h = p.Dots(2, settings.barHeight, 1, 32000, unit);
        if (!w || !r || !h) return Skip(c, "its module width is not 1 to 10, its ratio 2.0 to 3.0 or its height 1 to 32000");
        settings.moduleWidth = int(*w);
        settings.ratio = *r;
        settings.barHeight = int(*h);
        return;
    }
    if (caret && n == "CI") {
        const auto e = p.Int(0, 0, 0, 36);
        if (!e || !zpl::KnownEncoding(int(*e))) return Skip(c, "its encoding is not 0, 13, 27 or 28");
        settings.encoding = int(*e);
        return;
    }

    if (!label.open) return Skip(c, "it stands outside a label (^XA ... ^XZ)");

    if (caret && n == "DF") {
        label.storing = true;
        label.storeName = ZplObjectName(c.params, ".ZPL");
        return;
    }
    if (caret && n == "XF") {
        if (!replaying) label.recall = ZplObjectName(c.params, ".ZPL");
        return;
    }
    if (caret && n == "PQ") {
        const auto q = p.Int(0, 1, 1, 99999999);
        if (!q) return Skip(c, "its count is not 1 to 99999999");
        if (*q > ZplMaxCopies)
            Notice("printer: ^PQ at byte " + std::to_string(c.offset) + " asks for " + std::to_string(*q) +
                   " copies: " + std::to_string(ZplMaxCopies) + " are made, the most a label gives");
        label.copies = int(std::min<std::int64_t>(*q, ZplMaxCopies));
        const auto r = p.Int(2, 0, 0, 99999999);
        label.replicates = r && *r > 0 ? int(std::min<std::int64_t>(*r, ZplMaxCopies)) : 1;
        return;
    }

    // The field.
    if (caret && (n == "FO" || n == "FT")) {
        const auto x = p.Dots(0, 0, 0, 32000, unit), y = p.Dots(1, 0, 0, 32000, unit), z = p.Int(2, settings.justify, 0, 2);
        if (!x || !y || !z) return Skip(c, "its position is not 0 to 32000 dots");
        field.placed = true;
        field.x = *x + settings.homeX;
        field.y = *y + settings.homeY;
        field.typeset = n == "FT";
        field.justify = int(*z);
        return;
    }
    if (caret && n == "A") {
        // ^Afo,h,w: the font and its orientation are the first characters.
        const std::string_view t = c.params;
        const char f = t.empty() ? '0' : char(std::toupper(static_cast<unsigned char>(t[0])));
        const std::size_t comma = t.find(',');
        const std::string_view head = t.substr(0, comma);
        const char o = head.size() >= 2 ? char(std::toupper(static_cast<unsigned char>(head[1]))) : settings.orientation;
        const Params size(comma == std::string_view::npos ? std::string_view() : t.substr(comma + 1));
        const auto h = size.Dots(0, 0, 1, 32000, unit), w = size.Dots(1, 0, 1, 32000, unit);
        if (!Orientation(o) || !h || !w) return Skip(c, "its orientation or size cannot be used");
        char font = zpl::KnownFont(f) ? f : '0';  // fonts it has not print in font 0, as on the printer
        if (f == '@') {
            // ^A@o,h,w,d:o.x: the font by its name. The resident ones are
            // the bitmap fonts (A.FNT ... H.FNT) and the scalable font (0.FNT,
            // its TrueType form E:TT0003M_.TTF); a font downloaded by ~DY
            // prints in the scalable font, as does one the printer has not.
            const std::string name = ZplObjectName(size.Text(2), ".FNT");
            const std::string file = name.substr(2);
            if (file.size() == 5 && file.substr(1) == ".FNT" && zpl::KnownFont(file[0])) font = file[0];
            else if (file == "0.FNT" || file == "TT0003M_.TTF" || file == "TT0003M_.TTE") font = '0';
            else if (fonts.count(name)) Substitute(c, "the downloaded font " + name + " is printed in the scalable font");
            else Substitute(c, "the printer has no font " + name + ": printed in the scalable font");
        }
        int height = int(*h), width = int(*w);
        // No size: a bitmap font at its matrix, font 0 at ^CF's size.
        if (!size.Given(0) && !size.Given(1)) height = font == '0' ? settings.font.height : 0, width = font == '0' ? settings.font.width : 0;
        else if (!size.Given(0)) height = font == '0' ? width : 0;  // a bitmap font: magnified alike
        else if (!size.Given(1)) width = 0;
        field.hasFont = true;
        field.font = font == '0' ? zpl::Font{'0', height, width} : zpl::BitmapFontSize(font, height, width);
        field.orientation = o;
        return;
    }
    if (caret && (n == "FD" || n == "FV")) {
        field.hasData = true;
        field.data = c.params.empty() ? "" : c.params;
        field.dataOffset = c.offset;
        // The delimiter split nothing here: field data is taken whole.
        return;
    }
    if (caret && n == "SN") {
        // ^SNv,n,z: the data v, its number advanced by n each copy, with
        // leading zeros (z). The data is everything before the last two
        // parameters, commas and all.
        std::string_view t = c.params;
        const std::size_t last = t.rfind(','), middle = last == std::string_view::npos ? last : t.rfind(',', last - 1);
        std::int64_t step = 1;
        bool zeros = false;
        if (middle != std::string_view::npos) {
            const Params tail(t.substr(middle + 1));
            const auto inc = tail.Int(0, 1, -999999999999, 999999999999);
            const char z = tail.Char(1, 'N');
            if (!inc || (z != 'Y' && z != 'N')) return Skip(c, "its increment or leading zeros cannot be used");
            step = *inc;
            zeros = z == 'Y';
            t = t.substr(0, middle);
        } else if (last != std::string_view::npos) {
            const Params tail(t.substr(last + 1));
            const auto inc = tail.Int(0, 1, -999999999999, 999999999999);
            if (!inc) return Skip(c, "its increment cannot be used");
            step = *inc;
            t = t.substr(0, last);
        }
        field.hasData = true;
        field.data = std::string(t);
        field.dataOffset = c.offset;
        field.serial = true;
        field.serialStep = step;
        field.serialZeros = zeros;
        return;
    }
    if (caret && n == "FH") {
        field.hex = true;
        field.hexIndicator = c.params.empty() ? '_' : c.params[0];
        return;
    }
    if (caret && n == "FR") {
        field.reverse = true;
        return;
    }
    if (caret && n == "FN") {
        const auto num = p.Int(0, 0, 0, 9999);
        if (!num) return Skip(c, "its number is not 0 to 9999");
        field.number = int(*num);
        return;
    }
    if (caret && n == "FB") {
        const auto w = p.Dots(0, 0, 0, 32000, unit), l = p.Int(1, 1, 1, 9999), s = p.Dots(2, 0, -9999, 9999, unit);
        const char j = p.Char(3, 'L');
        const auto hang = p.Int(4, 0, 0, 9999);
        if (!w || !l || !s || !hang || (j != 'L' && j != 'C' && j != 'R' && j != 'J'))
            return Skip(c, "its width, lines, spacing or justification cannot be used");
        field.block = {int(*w), int(*l), int(*s), j, int(*hang)};
        return;
    }
    if (caret && n == "TB") {
        // ^TBo,w,h: a block w dots wide and h high; words wrap, and what
        // does not fit its lines is cut.
        const char o = p.Char(0, settings.orientation);
        const auto w = p.Dots(1, 0, 1, 32000, unit), h = p.Dots(2, 0, 1, 32000, unit);
        if (!Orientation(o) || !w || !h || !p.Given(1)) return Skip(c, "its orientation, width or height cannot be used");
        field.block = {int(*w), 1, 0, 'L', 0, true};
        field.textBlockHeight = p.Given(2) ? int(*h) : 0;
        if (!field.hasFont) field.font = settings.font;
        field.hasFont = true;
        field.orientation = o;
        return;
    }
    if (caret && n == "FS") {
        EndField(c);
        return;
    }
    if (caret && zpl::IsBarcode(n)) {
        zpl::Barcode b;
        b.kind = n;
        b.dpi = dpi;
        b.moduleWidth = settings.moduleWidth;
        b.ratio = settings.ratio;
        b.height = settings.barHeight;
        const char o = n == "BD" ? 'N' : p.Char(0, settings.orientation);  // ^BD's first is its mode
        if (!Orientation(o)) return Skip(c, "its orientation is not N, R, I or B");
        b.orientation = o;
        std::optional<std::int64_t> ok = 0;
        auto height = [&](std::size_t i) {
            const auto h = p.Dots(i, settings.barHeight, 1, 32000, unit);
            if (!h) ok.reset(); else b.height = int(*h);
        };
        if (n == "BC") {
            height(1);
            b.line = p.YesNo(2, true);
            b.lineAbove = p.YesNo(3, false);
            b.mode = p.Char(5, 'N');
            if (b.mode != 'N' && b.mode != 'U' && b.mode != 'A' && b.mode != 'D') ok.reset();
        } else if (n == "B3") {
            b.check = p.YesNo(1, false);
            height(2);
            b.line = p.YesNo(3, true);
            b.lineAbove = p.YesNo(4, false);
        } else if (n == "BA" || n == "B2" || n == "BE" || n == "B8" || n == "BU" || n == "B9") {
            height(1);
            b.line = p.YesNo(2, true);
            b.lineAbove = p.YesNo(3, false);
            if (n == "B2") b.check = p.YesNo(4, false);
        } else if (n == "BK") {
            b.check = p.YesNo(1, false);
            height(2);
            b.line = p.YesNo(3, true);
            b.lineAbove = p.YesNo(4, false);
            b.startStop[0] = p.Char(5, 'A');
            b.startStop[1] = p.Char(6, 'A');
        } else if (n == "BQ") {
            const auto model = p.Int(1, 2, 1, 2), m = p.Int(2, dpi >= 600 ? 6 : dpi >= 300 ? 3 : 2, 1, 100);
            if (!model || !m) ok.reset(); else b.magnification = int(*m);
            if (model && m && *model == 1) Substitute(c, "QR model 1 is printed as model 2 (zint makes no model 1)");
        } else if (n == "BX") {
            const auto h = p.Int(1, settings.moduleWidth, 1, 100);
            if (!h) ok.reset(); else b.magnification = int(*h);
        } else if (n == "B7") {
            const auto h = p.Int(1, 0, 0, 32000), s = p.Int(2, 0, 0, 8), cols = p.Int(3, 0, 0, 30), rows = p.Int(4, 0, 0, 90);
            if (!h || !s || !cols || !rows) ok.reset();
            else b.magnification = int(*h), b.security = int(*s), b.columns = int(*cols), b.rows = int(*rows);
            b.truncated = p.YesNo(5, false);
        } else if (n == "BO") {
            const auto m = p.Int(1, dpi >= 300 ? 3 : 2, 1, 10);
            if (!m) ok.reset(); else b.magnification = int(*m);
        } else if (n == "BD") {
            const auto m = p.Int(0, 2, 2, 6);
            b.orientation = 'N';
            if (!m) ok.reset(); else b.maxiMode = int(*m);
        }
        if (!ok) return Skip(c, "its parameters cannot be used");
        field.barcode = true;
        field.code = b;
        field.codeOffset = c.offset;
        return;
    }

    // Graphics drawn at once, at the field's place.
    if (caret && (n == "GB" || n == "GC" || n == "GE" || n == "GD")) {
        ZplOp op;
        const auto lineColor = [&](std::size_t i) { return p.Char(i, 'B'); };
        if (n == "GB") {
            const auto w = p.Dots(0, 1, 1, 32000, unit), h = p.Dots(1, 1, 1, 32000, unit), t = p.Dots(2, 1, 1, 32000, unit);
            const auto r = p.Int(4, 0, 0, 8);
            if (!w || !h || !t || !r) return Skip(c, "its size, thickness or rounding cannot be used");
            op.kind = ZplOp::Kind::Box;
            op.t = *t;
            op.w = std::max(*w, *t);
            op.h = std::max(*h, *t);
            op.rounding = int(*r);
            op.ink = lineColor(3) == 'W' ? zpl::Ink::White : zpl::Ink::Black;
        } else if (n == "GC") {
            const auto d = p.Dots(0, 3, 3, 4095, unit), t = p.Dots(1, 1, 1, 4095, unit);
            if (!d || !t) return Skip(c, "its diameter or thickness cannot be used");
            op.kind = ZplOp::Kind::Ellipse;
            op.w = op.h = *d;
            op.t = *t;
            op.ink = lineColor(2) == 'W' ? zpl::Ink::White : zpl::Ink::Black;
        } else if (n == "GE") {
            const auto w = p.Dots(0, 3, 3, 4095, unit), h = p.Dots(1, 3, 3, 4095, unit), t = p.Dots(2, 1, 1, 4095, unit);
            if (!w || !h || !t) return Skip(c, "its size or thickness cannot be used");
            op.kind = ZplOp::Kind::Ellipse;
            op.w = *w;
            op.h = *h;
            op.t = *t;
            op.ink = lineColor(3) == 'W' ? zpl::Ink::White : zpl::Ink::Black;
        } else {
            const auto w = p.Dots(0, 3, 3, 32000, unit), h = p.Dots(1, 3, 3, 32000, unit), t = p.Dots(2, 1, 1, 32000, unit);
            const char d = p.Char(4, 'R');
            if (!w || !h || !t || (d != 'R' && d != 'L' && d != '/' && d != '\\'))
                return Skip(c, "its size, thickness or direction cannot be used");
            op.kind = ZplOp::Kind::Diagonal;
            op.w = *w;
            op.h = *h;
            op.t = *t;
            op.rising = d == 'R' || d == '/';
            op.ink = lineColor(3) == 'W' ? zpl::Ink::White : zpl::Ink::Black;
        }
        Shape(std::move(op), c);
        return;
    }
    if (caret && n == "GF") {
        // ^GFa,b,c,d,data: format, data bytes, graphic bytes, bytes a row.
        const char format = p.Char(0, 'A');
        const auto total = p.Int(2, -1, 1, std::int64_t(ZplGraphicBytes));
        const auto perRow = p.Int(3, -1, 1, std::int64_t(ZplGraphicBytes));
        if (!total || !perRow || *total < 0 || *perRow < 0)
            return Skip(c, "its sizes are not numbers of bytes the printer takes (at most " +
                               std::to_string(ZplGraphicBytes) + ")");
        std::size_t at = std::string::npos, from = 0;
        for (int k = 0; k < 4; ++k) {
            at = c.params.find(',', from);
            if (at == std::string::npos) break;
            from = at + 1;
        }
        std::string_view data = at == std::string::npos ? std::string_view() : std::string_view(c.params).substr(at + 1);
        const bool text = format == 'C' && !data.empty() &&
                          std::all_of(data.begin(), data.end(), [](char ch) { return zpl::CompressedHexCharacter(ch); });
        if ((format == 'B' || format == 'C') && !text) {
            const auto count = p.Int(1, 0, 0, std::int64_t(ZplCommandBytes));
            if (count && std::size_t(*count) < data.size()) data = data.substr(0, std::size_t(*count));
        }
        std::string why;
        auto dots = zpl::DecodeGraphic(format, std::uint64_t(*total), std::uint64_t(*perRow), data, why);
        if (!dots) return Skip(c, why);
        PlaceStamp(std::move(*dots), field.x, field.y, c, field.reverse);
        return;
    }
    if (caret && (n == "XG" || n == "IM")) {
        const std::size_t comma = c.params.find(',');
        const std::string name = ZplObjectName(std::string_view(c.params).substr(0, comma), ".GRF");
        const DotMask* dots = Graphic(name);
        if (!dots) return Skip(c, "the graphic " + name + " is not stored");
        int mx = 1, my = 1;
        if (n == "XG" && comma != std::string::npos) {
            const Params m(std::string_view(c.params).substr(comma + 1));
            const auto x = m.Int(0, 1, 1, 10), y = m.Int(1, 1, 1, 10);
            if (!x || !y) return Skip(c, "its magnification is not 1 to 10");
            mx = int(*x);
            my = int(*y);
        }
        if (dots->Across() * mx * dots->Down() * my > ZplFieldDots)
            return Skip(c, "the graphic magnified is larger than a field may be");
        DotMask big(dots->Across() * mx, dots->Down() * my);
        for (std::int64_t y = 0; y < big.Down(); ++y)
            for (std::int64_t x = 0; x < big.Across(); ++x)
                if (dots->At(x / mx, y / my)) big.Row(y)[x / 8] |= std::uint8_t(1u << (x % 8));
        PlaceStamp(std::move(big), field.x, field.y, c, field.reverse);
        return;
    }

    Skip(c, "the printer does not know it");
}
