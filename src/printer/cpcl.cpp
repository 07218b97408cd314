#include "printer/cpcl.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <utility>

#include "printer/label_notices.h"
#include "printer/zpl_codes.h"
#include "printer/zpl_graphics.h"
#include "printer/zpl_text.h"

namespace {

constexpr std::int64_t MaxWidth = LabelMaxWidth;
constexpr std::size_t MaxFields = 65536;

// Which bitmap font (zpl_text.h's matrices over font.h's glyphs) each CPCL
// font number prints in, the nearest in size to the resident font's size 0.
struct CpclFont {
    int number;
    char matrix;
};
constexpr CpclFont CpclFonts[] = {{0, 'A'}, {1, 'D'}, {2, 'B'}, {4, 'E'}, {5, 'C'}, {6, 'H'}, {7, 'F'}};

std::vector<std::string_view> Words(std::string_view line, std::size_t most) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (out.size() + 1 < most) {
        while (at < line.size() && line[at] == ' ') ++at;
        if (at >= line.size()) return out;
        const std::size_t end = std::min(line.find(' ', at), line.size());
        out.push_back(line.substr(at, end - at));
        at = end;
    }
    while (at < line.size() && line[at] == ' ') ++at;
    if (at < line.size()) out.push_back(line.substr(at));  // the rest, spaces and all (a field's data)
    return out;
}

std::optional<std::int64_t> Number(std::string_view text, std::int64_t low, std::int64_t high) {
    std::int64_t n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size() || n < low || n > high) return std::nullopt;
    return n;
}

bool Quiet(std::string_view name) {
    static constexpr std::string_view names[] = {
        "CONTRAST", "TONE", "SPEED", "PACE", "NO-PACE", "JOURNAL", "WAIT", "POSTFEED", "PREFEED", "SETFF",
        "BEEP", "ON-FEED", "IN-DOTS", "UNITS", "COUNTRY", "COUNT", "SETSP", "SETBOLD", "PRESENT-AT",
        "MULTILINE", "ENDML", "BAR-SENSE", "GAP-SENSE", "ON-OUT-OF-PAPER"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

struct CpclState {
    enum class Step { Line, Binary, Skipping };

    int dpi, defaultWidth;
    std::uint64_t fed = 0, skipped = 0;
    std::vector<PrintedLabel> done;
    LabelNotices notices;

    // The reader.
    Step step = Step::Line;
    std::string line;
    std::uint64_t lineAt = 0;
    std::uint64_t binaryLeft = 0;
    bool utilities = false;  // inside "! UTILITIES" ... END

    // The label.
    bool open = false;
    DotMask dots{0, 0};
    std::int64_t unit = 1, offset = 0;
    int copies = 1;
    std::uint64_t from = 0, labelSkipped = 0;
    std::vector<LabelDrawn> drawn;
    char justify = 'L';
    std::int64_t justifyEnd = 0;
    int magX = 1, magY = 1;
    bool barcodeText = false;
    // BARCODE QR waiting for its data lines.
    bool qrOpen = false;
    std::int64_t qrX = 0, qrY = 0;
    int qrUnit = 6;
    std::uint64_t qrAt = 0;
    std::string qrData;

    CpclState(int dpi_, int width) : dpi(dpi_), defaultWidth(width > 0 ? std::min<int>(width, MaxWidth) : 4 * dpi_) {}

    void Notice(std::string text) {
        notices.Say(std::move(text));
    }

    void Skip(std::string_view what, std::uint64_t at, const std::string& why) {
        ++skipped;
        ++labelSkipped;
        Notice("printer: skipped " + std::string(what) + " at byte " + std::to_string(at) + ": " + why + " (" +
               std::to_string(skipped) + " skipped so far)");
    }

    // ---- the reader: lines, and CG's binary data by its count

    void Take(char c) {
        switch (step) {
            case Step::Skipping:
                if (c == '\n') step = Step::Line;
                return;
            case Step::Binary:
                line.push_back(c);
                if (--binaryLeft == 0) step = Step::Line;
                return;
            case Step::Line:
                if (line.empty()) lineAt = fed;
                if (c == '\n') {
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    Line(line, lineAt);
                    line.clear();
                    return;
                }
                if (line.size() >= CpclLineBytes) {
                    Skip("a line", lineAt, "longer than the " + std::to_string(CpclLineBytes) +
                                               " bytes the printer holds; skipped to its end");
                    line.clear();
                    step = Step::Skipping;
                    return;
                }
                line.push_back(c);
                if (c == ' ') StartBinary();
                return;
        }
    }

    // "CG w h x y ": the data that follows is w x h bytes of binary, line ends and all.
    void StartBinary() {
        const bool cg = line.rfind("CG ", 0) == 0 || line.rfind("COMPRESSED-GRAPHICS ", 0) == 0;
        if (!cg || !open) return;
        const auto words = Words(line, 16);
        if (words.size() != 5 || line.size() < 2 || line[line.size() - 2] == ' ') return;
        const auto w = Number(words[1], 1, 1024), h = Number(words[2], 1, CpclMaxHeight);
        if (!w || !h || std::uint64_t(*w * *h) > CpclGraphicBytes) return;  // said when the line ends
        binaryLeft = std::uint64_t(*w * *h);
        step = Step::Binary;
    }

    void End() {
        if (step == Step::Binary || (step == Step::Line && !line.empty()))
            Skip("a line", lineAt, "cut by the end of the connection");
        line.clear();
        step = Step::Line;
    }

    // ---- the label

    void Open(std::int64_t off, std::int64_t res, std::int64_t height, int qty) {
        open = true;
        unit = res == 100 ? 2 : 1;
        offset = off * unit;
        dots = DotMask(defaultWidth, std::min(height * unit, CpclMaxHeight));
        copies = qty;
        drawn.clear();
        justify = 'L';
        justifyEnd = 0;
        magX = magY = 1;
        barcodeText = false;
        qrOpen = false;
    }

    PrintedLabel Picture(std::uint64_t to, bool complete) const {
        PrintedLabel label;
        label.dots = dots.Down() > 0 ? dots : DotMask(dots.Across(), 1);
        label.copies = copies;
        label.from = from;
        label.to = to;
        label.drawn = drawn;
        label.skipped = labelSkipped;
        label.complete = complete;
        return label;
    }

    void EndLabel(std::uint64_t to, bool complete) {
        done.push_back(Picture(to, complete));
        open = false;
        qrOpen = false;
        from = to;
        labelSkipped = 0;
        drawn.clear();
    }

    void Place(const DotMask& mask, std::int64_t x, std::int64_t y, bool justified, const std::string& command,
               std::uint64_t at, zpl::Ink ink = zpl::Ink::Black) {
        x = x * unit + offset;
        y *= unit;
        if (justified && justify != 'L') {
            const std::int64_t end = justifyEnd > 0 ? justifyEnd * unit : dots.Across();
            x = justify == 'C' ? x + (end - x - mask.Across()) / 2 : end - mask.Across();
        }
        zpl::PaintMask(dots, mask, x, y, ink);
        Drawn(x, y, x + mask.Across(), y + mask.Down(), command, at);
    }

    void Drawn(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b, const std::string& command,
               std::uint64_t at) {
        l = std::max<std::int64_t>(l, 0);
        t = std::max<std::int64_t>(t, 0);
        r = std::min(r, dots.Across());
        b = std::min(b, dots.Down());
        if (l >= r || t >= b || drawn.size() >= MaxFields) return;
        drawn.push_back({l, t, r, b, command, at});
    }

    std::int64_t MaxDots() const { return std::max<std::int64_t>(dots.Across() * std::max<std::int64_t>(dots.Down(), 1), 1 << 16); }

    void Text(const std::vector<std::string_view>& w, std::string_view name, std::uint64_t at) {
        char turn = 'N';
        if (name.find("90") != std::string_view::npos) turn = 'B';
        else if (name.find("180") != std::string_view::npos) turn = 'I';
        else if (name.find("270") != std::string_view::npos || name == "VTEXT" || name == "VT") turn = 'R';
        if (w.size() < 5) return Skip(name, at, "it takes a font, a size, x, y and its text");
        const auto font = Number(w[1], 0, 99), size = Number(w[2], 0, 99);
        const auto x = Number(w[3], -MaxWidth, MaxWidth), y = Number(w[4], -CpclMaxHeight, CpclMaxHeight);
        if (!font || !size || !x || !y) return Skip(name, at, "its font, size, x and y are numbers");
        const auto known = std::find_if(std::begin(CpclFonts), std::end(CpclFonts),
                                        [&](const CpclFont& f) { return f.number == *font; });
        if (known == std::end(CpclFonts)) return Skip(name, at, "font " + std::to_string(*font) + " is not a resident font (0, 1, 2, 4, 5, 6, 7)");
        if (*size > 6) return Skip(name, at, "size " + std::to_string(*size) + ": a font's sizes are 0 to 6");
        const zpl::Font base = zpl::BitmapFontSize(known->matrix, 0, 0);
        const zpl::Font sized = zpl::BitmapFontSize(known->matrix, base.height * int(*size + 1) * magY,
                                                    base.width * int(*size + 1) * magX);
        const std::string data = w.size() > 5 ? std::string(w[5]) : std::string();
        zpl::Text text = zpl::DrawText(zpl::Characters(data, 27), sized, {}, MaxDots());
        if (text.dots.Across() == 0 && !data.empty()) return Skip(name, at, "its text would be larger than the label");
        Place(zpl::Turned(std::move(text.dots), turn), *x, *y, turn == 'N', std::string(name), at);
    }

    void Barcode(const std::vector<std::string_view>& w, std::string_view name, std::uint64_t at) {
        if (w.size() >= 2 && w[1] == "QR") return StartQr(w, at);
        if (w.size() < 8) return Skip(name, at, "it takes a type, width, ratio, height, x, y and its data");
        struct Type {
            std::string_view name, kind;
        };
        static constexpr Type types[] = {{"UPCA", "BU"}, {"UPCE", "B9"}, {"EAN13", "BE"}, {"EAN8", "B8"},
                                         {"39", "B3"}, {"93", "BA"}, {"128", "BC"}, {"I2OF5", "B2"},
                                         {"CODABAR", "BK"}};
        const auto type = std::find_if(std::begin(types), std::end(types), [&](const Type& t) { return t.name == w[1]; });
        if (type == std::end(types)) return Skip(name, at, "barcode type " + std::string(w[1]) + " is not known");
        const auto width = Number(w[2], 1, 20), ratio = Number(w[3], 0, 30), height = Number(w[4], 1, 2000);
        const auto x = Number(w[5], -MaxWidth, MaxWidth), y = Number(w[6], -CpclMaxHeight, CpclMaxHeight);
        if (!width || !ratio || !height || !x || !y || (*ratio > 4 && *ratio < 20))
            return Skip(name, at, "its width, ratio (0-4 or 20-30), height, x and y are numbers");
        zpl::Barcode code;
        code.kind = std::string(type->kind);
        code.height = int(*height * unit);
        code.line = barcodeText;
        code.moduleWidth = int(*width * unit);
        code.ratio = *ratio <= 4 ? 1.5 + 0.5 * double(*ratio) : double(*ratio) / 10.0;
        code.dpi = dpi;
        if (code.kind == "BK") code.startStop[0] = code.startStop[1] = 'A';
        std::string why;
        auto drawnCode = zpl::DrawBarcode(code, w[7], MaxDots(), why);
        if (!drawnCode) return Skip(name, at, why);
        const bool vertical = name == "VBARCODE" || name == "VB";
        Place(zpl::Turned(std::move(drawnCode->dots), vertical ? 'B' : 'N'), *x, *y, !vertical, std::string(name), at);
    }

    void StartQr(const std::vector<std::string_view>& w, std::uint64_t at) {
        const auto more = Words(w.size() > 2 ? w[2] : std::string_view(), 8);
        if (more.size() < 2) return Skip("BARCODE QR", at, "it takes x and y");
        const auto x = Number(more[0], -MaxWidth, MaxWidth), y = Number(more[1], -CpclMaxHeight, CpclMaxHeight);
        if (!x || !y) return Skip("BARCODE QR", at, "its x and y are numbers");
        qrUnit = 6;
        for (std::size_t i = 2; i + 1 < more.size(); i += 2) {
            const auto n = Number(more[i + 1], 1, 32);
            if ((more[i] != "M" && more[i] != "U") || !n) return Skip("BARCODE QR", at, "M n (model 1 or 2) and U n (1 to 32) only");
            if (more[i] == "U") qrUnit = int(*n);
        }
        qrOpen = true;
        qrX = *x;
        qrY = *y;
        qrAt = at;
        qrData.clear();
    }

    void EndQr() {
        qrOpen = false;
        zpl::Barcode code;
        code.kind = "BQ";
        code.magnification = qrUnit * int(unit);
        std::string why;
        auto drawnCode = zpl::DrawBarcode(code, qrData, MaxDots(), why);
        if (!drawnCode) return Skip("BARCODE QR", qrAt, why);
        Place(drawnCode->dots, qrX, qrY, true, "BARCODE QR", qrAt);
    }

    void Shape(const std::vector<std::string_view>& w, std::string_view name, std::uint64_t at) {
        if (w.size() != 6) return Skip(name, at, "it takes x0, y0, x1, y1 and a width");
        std::int64_t n[5];
        for (int i = 0; i < 5; ++i) {
            const auto v = Number(w[i + 1], i == 4 ? 1 : -MaxWidth * 4, MaxWidth * 4);
            if (!v) return Skip(name, at, "its x0, y0, x1, y1 and width are numbers");
            n[i] = *v * unit;
        }
        std::int64_t x0 = n[0] + offset, y0 = n[1], x1 = n[2] + offset, y1 = n[3], t = n[4];
        const bool box = name == "BOX";
        const zpl::Ink ink = name == "INVERSE-LINE" || name == "IL" ? zpl::Ink::Reverse : zpl::Ink::Black;
        if (box) {
            const std::int64_t l = std::min(x0, x1), top = std::min(y0, y1);
            // Its corners are the outer edge of its lines.
            const std::int64_t wide = std::max(std::abs(x1 - x0), t), high = std::max(std::abs(y1 - y0), t);
            zpl::PaintBox(dots, l, top, wide, high, t, 0, ink);
            return Drawn(l, top, l + wide, top + high, std::string(name), at);
        }
        if (y0 == y1 || x0 == x1) {
            // A straight line: as long as from x0 to x1 (or y0 to y1), its width downwards (or rightwards).
            const std::int64_t l = std::min(x0, x1), top = std::min(y0, y1);
            const std::int64_t wide = y0 == y1 ? std::max<std::int64_t>(std::abs(x1 - x0), 1) : t;
            const std::int64_t high = y0 == y1 ? t : std::abs(y1 - y0);
            zpl::PaintBox(dots, l, top, wide, high, std::max(wide, high), 0, ink);
            return Drawn(l, top, l + wide, top + high, std::string(name), at);
        }
        if (ink == zpl::Ink::Reverse) return Skip(name, at, "an inverse line is horizontal or vertical");
        const std::int64_t l = std::min(x0, x1), top = std::min(y0, y1);
        const std::int64_t wide = std::abs(x1 - x0) + t, high = std::abs(y1 - y0);
        const bool rising = (x1 > x0) != (y1 > y0);
        zpl::PaintDiagonal(dots, l, top, wide, high, t, rising, ink);
        Drawn(l, top, l + wide, top + high, std::string(name), at);
    }

    void Graphic(std::string_view body, std::string_view name, std::uint64_t at) {
        const bool binary = name == "CG" || name == "COMPRESSED-GRAPHICS";
        const auto w = Words(body, 5);
        if (w.size() < 4) return Skip(name, at, "it takes a width in bytes, a height, x, y and its data");
        const auto wide = Number(w[0], 1, 1024), high = Number(w[1], 1, CpclMaxHeight);
        const auto x = Number(w[2], -MaxWidth, MaxWidth), y = Number(w[3], -CpclMaxHeight, CpclMaxHeight);
        if (!wide || !high || !x || !y) return Skip(name, at, "its width (1 to 1024 bytes), height, x and y are numbers");
        const std::uint64_t total = std::uint64_t(*wide * *high);
        if (total > CpclGraphicBytes)
            return Skip(name, at, "a graphic of " + std::to_string(total) + " bytes; the printer holds " +
                                      std::to_string(CpclGraphicBytes));
        const std::string_view data = w.size() > 4 ? w[4] : std::string_view();
        std::string bytes;
        if (binary) {
            // The data starts right after the one space that ends y, whatever its bytes.
            std::size_t start = 0;
            for (int word = 0; word < 4 && start < body.size(); ++word) {
                while (start < body.size() && body[start] == ' ') ++start;
                while (start < body.size() && body[start] != ' ') ++start;
            }
            bytes = std::string(body.substr(std::min(start + 1, body.size())));
            if (bytes.size() < total) return Skip(name, at, "its data is shorter than " + std::to_string(total) + " bytes");
        } else {
            if (data.size() != 2 * total)
                return Skip(name, at, "its data is " + std::to_string(data.size()) + " hexadecimal digits, not " +
                                          std::to_string(2 * total));
            for (std::size_t i = 0; i < total; ++i) {
                const int hi = HexDigit(data[2 * i]), lo = HexDigit(data[2 * i + 1]);
                if (hi < 0 || lo < 0) return Skip(name, at, "its data is not hexadecimal");
                bytes.push_back(char(hi << 4 | lo));
            }
        }
        std::string why;
        const auto mask = zpl::DecodeGraphic('B', total, std::uint64_t(*wide), bytes.substr(0, total), why);
        if (!mask) return Skip(name, at, why);
        Place(*mask, *x, *y, false, std::string(name), at);
    }

    void Line(std::string_view text, std::uint64_t at) {
        if (utilities) {
            if (text == "END") utilities = false;
            return;
        }
        if (!open) {
            if (text.empty()) return;
            if (text.rfind("! U", 0) == 0) {  // a utility line or session: the printer's settings
                if (text.rfind("! UTILITIES", 0) == 0 || text == "! U") utilities = true;
                return;
            }
            if (text.rfind("! ", 0) != 0)
                return Skip("a line", at, "outside a label (a label starts with its \"! \" header)");
            const auto w = Words(text, 8);
            if (w.size() != 6) return Skip("!", at, "the header is ! offset hres vres height qty");
            const auto off = Number(w[1], 0, MaxWidth), hres = Number(w[2], 100, 200), vres = Number(w[3], 100, 200);
            const auto height = Number(w[4], 1, CpclMaxHeight), qty = Number(w[5], 1, CpclMaxCopies);
            if (!off || !hres || !vres || !height || !qty || (*hres != 100 && *hres != 200) || *hres != *vres)
                return Skip("!", at, "the header is ! offset 200 200 height qty (or 100 100), qty 1 to 1024");
            return Open(*off, *hres, *height, int(*qty));
        }
        if (qrOpen) {
            if (text == "ENDQR") return EndQr();
            if (qrData.size() + text.size() > 8192) {
                qrOpen = false;
                return Skip("BARCODE QR", qrAt, "its data is longer than a QR code holds");
            }
            qrData += text;
            return;
        }
        const auto w = Words(text, 8);
        if (w.empty()) return;
        const std::string_view name = w[0];
        // Past its line end, which the stream's last line may not have.
        if (name == "PRINT") return EndLabel(std::min<std::uint64_t>(at + text.size() + 1, fed), true);
        if (name == "FORM" || name == "END" || name.front() == ';' || Quiet(name)) return;
        if (name == "ABORT") {
            open = false;
            from = std::min<std::uint64_t>(at + text.size() + 1, fed);
            return;
        }
        if (name == "TEXT" || name == "T" || name == "TEXT90" || name == "T90" || name == "TEXT180" ||
            name == "T180" || name == "TEXT270" || name == "T270" || name == "VTEXT" || name == "VT")
            return Text(Words(text, 6), name, at);
        if (name == "BARCODE" || name == "B" || name == "VBARCODE" || name == "VB") {
            const auto bw = Words(text, w.size() >= 2 && w[1] == "QR" ? 3 : 8);
            return Barcode(bw, name, at);
        }
        if (name == "LINE" || name == "L" || name == "BOX" || name == "INVERSE-LINE" || name == "IL")
            return Shape(w, name, at);
        if (name == "EG" || name == "EXPANDED-GRAPHICS" || name == "CG" || name == "COMPRESSED-GRAPHICS")
            return Graphic(text.substr(std::min(text.size(), name.size() + 1)), name, at);
        if (name == "CENTER" || name == "LEFT" || name == "RIGHT") {
            justify = name[0];
            justifyEnd = 0;
            if (w.size() >= 2) {
                const auto end = Number(w[1], 1, MaxWidth);
                if (!end) return Skip(name, at, "its range is a number of units");
                justifyEnd = *end;
            }
            return;
        }
        if (name == "SETMAG") {
            const auto x = w.size() == 3 ? Number(w[1], 0, 16) : std::nullopt;
            const auto y = w.size() == 3 ? Number(w[2], 0, 16) : std::nullopt;
            if (!x || !y) return Skip(name, at, "it takes two magnifications, 0 to 16");
            magX = *x == 0 ? 1 : int(*x);
            magY = *y == 0 ? 1 : int(*y);
            return;
        }
        if (name == "BARCODE-TEXT" || name == "BT") {
            barcodeText = !(w.size() >= 2 && w[1] == "OFF");
            return;
        }
        if (name == "PAGE-WIDTH" || name == "PW") {
            const auto width = w.size() == 2 ? Number(w[1], 1, MaxWidth) : std::nullopt;
            if (!width) return Skip(name, at, "it takes a width of 1 to " + std::to_string(MaxWidth) + " dots");
            DotMask wider(std::min<std::int64_t>(*width * unit, MaxWidth), dots.Down());
            zpl::PaintMask(wider, dots, 0, 0, zpl::Ink::Black);
            dots = std::move(wider);
            // What was drawn past a narrower label's edge is no longer on it.
            std::erase_if(drawn, [&](LabelDrawn& d) {
                d.right = std::min(d.right, dots.Across());
                return d.left >= d.right;
            });
            return;
        }
        Skip(name, at, "unknown command");
    }
};

CpclPrinter::CpclPrinter(int dpi, int labelWidth) : state_(std::make_unique<CpclState>(dpi, labelWidth)) {}
CpclPrinter::~CpclPrinter() = default;
CpclPrinter::CpclPrinter(CpclPrinter&&) noexcept = default;
CpclPrinter& CpclPrinter::operator=(CpclPrinter&&) noexcept = default;

void CpclPrinter::Feed(std::string_view bytes) {
    for (const char c : bytes) {
        state_->Take(c);
        ++state_->fed;
    }
}

void CpclPrinter::EndOfConnection() { state_->End(); }

void CpclPrinter::EndOfStream() {
    // The last line needs no line end.
    if (state_->step == CpclState::Step::Line && !state_->line.empty()) {
        state_->Line(state_->line, state_->lineAt);
        state_->line.clear();
    }
    state_->End();
    if (!state_->open) return;
    state_->Notice("printer: the label from byte " + std::to_string(state_->from) +
                   " had no PRINT: printed as far as it got");
    state_->EndLabel(state_->fed, false);
}

std::vector<PrintedLabel> CpclPrinter::TakeLabels() { return std::exchange(state_->done, {}); }
bool CpclPrinter::LabelOpen() const { return state_->open; }
PrintedLabel CpclPrinter::OpenLabel() const { return state_->open ? state_->Picture(state_->fed, false) : PrintedLabel{}; }

std::vector<std::string> CpclPrinter::TakeNotices() {
    return state_->notices.Take();
}

std::uint64_t CpclPrinter::Skipped() const { return state_->skipped; }
std::uint64_t CpclPrinter::Fed() const { return state_->fed; }
int CpclPrinter::Dpi() const { return state_->dpi; }
