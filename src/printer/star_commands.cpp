// The roll's second command language: Star's StarPRNT and Star Line Mode,
// read one command at a time the way Command reads ESC/POS, and drawn by
// the same line, blocks and roll. A command is read whole before it acts;
// one cut by the end of what has arrived leaves the reader where it
// started. A command that cannot be used is skipped by what was read of it,
// counted and said (StarSkip), so that the bytes after it are read as
// commands again and never drawn as noise.
//
// Text (0x20-0xFF) in font A (12 x 24) or the 9-dot font (9 x 17) through
// the code page and international set of font.h, with
//   ESC E / ESC F  emphasis        ESC - n  underline     ESC 4 / ESC 5  reverse
//   ESC i h w      sizes 1 to 8    ESC W n, ESC h n  width, height
//   SO / DC4       double width    ESC SO / ESC DC4  double height
//   SI / DC2       upside down     ESC RS F n, ESC M, ESC P, ESC :  font
//   ESC GS t n     code page       ESC R n  international set   ESC SP n  spacing
//   ESC GS a n     alignment       ESC l n / ESC Q n  left and right margin (cells)
//   LF, VT, FF     print the line; ESC 0 (3 mm), ESC z n (4 mm) its feed;
//   ESC J n, ESC a n  feed n / 4 mm, n lines; CAN drops the line; HT, ESC D tabs.
// Bit images in the line, like ESC/POS's ESC *:
//   ESC K n1 n2 d   8-dot columns, a data dot 3 x 3    ESC L  the same, 1 x 3
//   ESC X n1 n2 d   24-dot columns of 3 bytes, 1 x 1   ESC k n1 n2 d  24 raster rows
// Printed at once: ESC GS S m xL xH yL yH n d (a raster image), ESC FS q / p
// (the logos, as FS q / FS p), barcodes ESC b n1 n2 n3 n4 d... RS, QR codes
// ESC GS y S/D/P and PDF417 ESC GS x S/D/P (through codes.h).
// Raster mode, ESC * r A to ESC * r B: rows b n1 n2 d (then the next row) and
// k n1 n2 d (over the same row), ESC * r Y n NUL moves down, ESC * r m l/r
// n NUL the margins, ESC * r E/F n NUL and ESC FF EOT / NUL end the page
// with the cut their mode says (8, 9, 36, 37 full; 12, 13 partial; 1-3 none).
// Cuts: ESC d n (0 full, 1 partial, 2 and 3 a line fed first). ESC @ resets.
// Drawer pulses, status requests, buzzers, page length, print modes
// (ESC GS P), ESC _ (the line above) and ESC j draw nothing.
#include "printer/escpos_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "display/placement.h"

using namespace escpos;
using namespace printing;
using namespace star;

namespace {

constexpr int SO = 0x0E, SI = 0x0F, DC2 = 0x12, DC4 = 0x14, CAN = 0x18, VT = 0x0B, FF = 0x0C;

// A parameter given as a number or as its digit ('0' is 0).
int Digit(int n) { return n >= '0' && n <= '9' ? n - '0' : n; }

std::string Hex(int byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte & 0xFF);
    return text;
}

// ESC GS t n: Star's table numbers as font.h's (ESC t's); -1 where the
// printer room has no table for it.
int CodePageOf(int n) {
    switch (n) {
    case 0:
    case 1: return 0;    // the standard table and PC437
    case 4: return 19;   // PC858
    case 5: return 18;   // PC852
    case 6: return 3;    // PC860
    case 8: return 4;    // PC863
    case 9: return 5;    // PC865
    case 10: return 17;  // PC866
    case 12: return 13;  // PC857
    case 15: return 14;  // PC737
    case 32: return 16;  // Windows-1252
    default: return -1;
    }
}

// ESC b n1: Star's barcode types as GS k's systems (codes.h).
int BarcodeSystemOf(int n) {
    switch (Digit(n)) {
    case 0: return 66;  // UPC-E
    case 1: return 65;  // UPC-A
    case 2: return 68;  // EAN-8
    case 3: return 67;  // EAN-13
    case 4: return 69;  // Code 39
    case 5: return 70;  // ITF
    case 6: return 73;  // Code 128
    case 7: return 72;  // Code 93
    case 8: return 71;  // NW-7 (Codabar)
    default: return -1;
    }
}

}  // namespace

void EscPosState::StarSkip(const Reader& in, const std::string& name, const std::string& why) {
    ++refused_;
    Notice("printer: skipped " + name + " at byte " + std::to_string(command_) + ": " + why + "; its " +
           std::to_string(in.At() - command_) + " bytes read as nothing (" + std::to_string(refused_) +
           " skipped so far)");
}

void EscPosState::StarCommand(Reader& in) {
    command_ = in.At();
    naming_ = nullptr;
    if (star_.raster) return StarRasterMode(in);
    const int byte = in.Next();
    Settings& s = settings_;
    switch (byte) {
    case LF:
    case VT:
    case FF: PrintLine(s.spacing); return;
    case CR: return;
    case 0x09: Tab(); return;
    case SO: s.width = 2; return;
    case DC4: s.width = 1; return;
    case SI:
    case DC2:
        if (!lineStarted_) s.upsideDown = byte == SI;
        return;
    case CAN: ClearLine(); return;
    case ESC: StarEsc(in); return;
    default:
        // The drawer's BEL and SUB and FS, and the other controls, print nothing.
        if (byte >= 0x20 && byte != 0x7F) {
            naming_ = "text";
            Character(std::uint8_t(byte));
        }
        return;
    }
}

void EscPosState::StarSetting(int command, int n) {
    Settings& s = settings_;
    switch (command) {
    case 'W': s.width = std::clamp(Digit(n) + 1, 1, MaxSize); return;
    case 'h': s.height = std::clamp(Digit(n) + 1, 1, MaxSize); return;
    case '-': s.underline = Digit(n) == 1 ? 1 : Digit(n) == 0 ? 0 : s.underline; return;
    case 'R':
        if (KnownInternationalSet(n)) s.internationalSet = n;
        return;
    case ' ': s.rightSpacing = std::min(n, 15); return;
    case 'z': s.spacing = Digit(n) == 0 ? LineFeedThree : LineFeedFour; return;
    case 'J': PrintLine(std::int64_t(n) * 2); return;  // n / 4 mm
    case 'a': PrintLine(std::int64_t(n) * s.spacing); return;
    case 'l':
        if (!lineStarted_) s.margin = std::int64_t(n) * 12;  // in font A's cells
        return;
    case 'Q':
        if (!lineStarted_) s.areaWidth = std::max<std::int64_t>(std::int64_t(n) * 12 - s.margin, 0);
        return;
    default: return;  // ESC _ (the line above), ESC j (feeding back), ESC U, ESC /: nothing drawn
    }
}

void EscPosState::StarEsc(Reader& in) {
    if (in.AtEnd()) {
        in.Param();
        return;
    }
    const int command = in.Next();
    Settings& s = settings_;
    static constexpr char OneParameter[] = "Wh-R zJalQ_jU/";
    if (std::strchr(OneParameter, command) && command != 0) {
        const int n = in.Param();
        if (Whole(in)) StarSetting(command, n);
        return;
    }
    switch (command) {
    case '@':
        Initialise();
        star_ = State{};
        s.spacing = LineFeedFour;
        return;
    case 'E':
    case 'F': s.emphasis = command == 'E'; return;
    case '4':
    case '5': s.reverse = command == '4'; return;
    case 'M': s.font = Font::A; return;
    case 'P':
    case ':': s.font = Font::B; return;
    case '0': s.spacing = LineFeedThree; return;
    case SO:
    case DC4: s.height = command == SO ? 2 : 1; return;
    case '6':
    case '7': return;  // the character sets of 0x80-0xFF: ESC GS t chooses the table
    case 'i': {
        const int height = in.Param(), width = in.Param();
        if (!Whole(in)) return;
        s.height = std::clamp(Digit(height) + 1, 1, MaxSize);
        s.width = std::clamp(Digit(width) + 1, 1, MaxSize);
        return;
    }
    case 'd': {
        const int n = Digit(in.Param());
        if (!Whole(in)) return;
        if (n < 0 || n > 3) return StarSkip(in, "ESC d", "its cut " + std::to_string(n) + " is not one of 0 to 3");
        naming_ = "ESC d";
        if (n >= 2) PrintLine(s.spacing);  // fed to the cutter first
        Cut(n % 2 == 1, in.At());
        return;
    }
    case 'K':
    case 'L':
    case 'X': {
        // 8-dot columns, a data dot 3 x 3 (K) or 1 x 3 (L) paper dots; 24-dot columns one dot each (X).
        const int columns = in.Param16();
        const ColumnMode mode = command == 'X' ? ColumnMode{'X', 24, {1, 1}}
                                               : ColumnMode{command, 8, {command == 'K' ? 3 : 1, 3}};
        const std::string_view data = in.Take(std::uint64_t(ColumnImageBytes(mode, columns)));
        if (!Whole(in)) return;
        naming_ = command == 'K' ? "ESC K" : command == 'L' ? "ESC L" : "ESC X";
        ColumnImageInLine(data, mode, columns);
        return;
    }
    case 'k': {
        const int across = in.Param16();
        const std::string_view data = in.Take(std::uint64_t(across) * 24);
        if (!Whole(in)) return;
        naming_ = "ESC k";
        StarLineRaster(data, across);
        return;
    }
    case 'b': StarBarcode(in); return;
    case 'D':
    case 'B': {  // tab stops: horizontal (in cells) and vertical (in lines, not kept)
        std::string_view stops;
        if (!in.ToNul(MaxTabStops, stops))
            return StarSkip(in, command == 'D' ? "ESC D" : "ESC B",
                            "no NUL ends its stops within " + std::to_string(MaxTabStops) + " bytes");
        if (Whole(in) && command == 'D') SetTabs(stops);
        return;
    }
    case 'C': {  // page length: ESC C n lines, ESC C NUL n inches
        const int n = in.Param();
        if (n == 0) in.Param();
        return;
    }
    case 0x07: in.Skip(2); return;     // ESC BEL n1 n2: the drawer's pulse
    case 0x06: in.Skip(1); return;     // ESC ACK SOH: status
    case 0x1E: {                       // ESC RS x n
        const int what = in.Param(), n = in.Param();
        if (!Whole(in)) return;
        if (what == 'F') s.font = Digit(n) == 0 ? Font::A : Font::B;  // Star's B and C: the 9-dot font
        else if (what != 'a' && what != 'E' && what != 'i' && what != 'd')
            StarSkip(in, "ESC RS " + Hex(what), "it is not a command this printer reads");
        return;
    }
    case 0x1C: {  // ESC FS p n m, ESC FS q ...: the logos, as FS p and FS q store and print them
        const int what = in.Peek();
        if (what < 0) {
            in.Param();
            return;
        }
        if (what != 'p' && what != 'q') {
            in.Next();
            return StarSkip(in, "ESC FS " + Hex(what), "it is not a command this printer reads");
        }
        naming_ = what == 'p' ? "ESC FS p" : nullptr;
        Fs(in);
        return;
    }
    case 0x1D: StarEscGs(in); return;
    case '*': {
        if (in.Peek() < 0) {
            in.Param();
            return;
        }
        if (const int what = in.Peek(); what != 'r') {
            in.Next();
            return StarSkip(in, "ESC * " + Hex(what), "not ESC * r, the only ESC * this printer reads");
        }
        StarRasterCommand(in);
        return;
    }
    default: StarSkip(in, "ESC " + Hex(command), "it is not a command this printer reads"); return;
    }
}

void EscPosState::StarEscGs(Reader& in) {
    const int command = in.Param();
    if (in.Cut()) return;
    Settings& s = settings_;
    switch (command) {
    case 't': {
        const int n = in.Param();
        if (!Whole(in)) return;
        if (CodePageOf(n) < 0)
            return StarSkip(in, "ESC GS t", "its table " + std::to_string(n) + " is not one this printer has");
        s.codePage = CodePageOf(n);
        return;
    }
    case 'a': {
        const int n = Digit(in.Param());
        if (!Whole(in)) return;
        if (n < 0 || n > 2) return StarSkip(in, "ESC GS a", "its alignment " + std::to_string(n) + " is not 0, 1 or 2");
        s.justification = n;
        if (lineStarted_ && !lineInked_) lineJustification_ = n;
        return;
    }
    case 'P': in.Skip(1); return;  // page or line mode: each line prints as it comes
    case 'S': {                    // m xL xH yL yH n d...: a raster image, printed at once
        in.Param();
        const int perRow = in.Param16(), rows = in.Param16();
        in.Param();
        if (in.Cut()) return;
        const std::uint64_t declared = std::uint64_t(perRow) * std::uint64_t(rows);
        if (declared > MaxCommandData) return StarSkip(in, "ESC GS S", Declares(declared, MaxCommandData));
        const std::string_view data = in.Take(declared);
        if (!Whole(in)) return;
        naming_ = "ESC GS S";
        PrintRaster(data, Offset(data), perRow * 8, rows, {1, 1});
        return;
    }
    case 'y':  // QR code: S settings, D data, P print
    case 'x': {  // PDF417: the same
        const bool qr = command == 'y';
        const int what = in.Param();
        if (what == 'S') {
            const int which = Digit(in.Param()), n = in.Param();
            const bool sized = !qr && which == 0;  // ESC GS x S 0 n p1 p2
            const int p1 = sized ? in.Param() : 0, p2 = sized ? in.Param() : 0;
            if (!Whole(in)) return;
            if (qr) {
                if (which == 0 && (n == 1 || n == 2)) s.qrModel = 48 + n;
                else if (which == 1 && n >= 0 && n <= 3) s.qrError = 48 + n;
                else if (which == 2 && n >= 1 && n <= 8) s.qrModule = n;
                else
                    StarSkip(in, "ESC GS y S",
                             "its setting " + std::to_string(which) + " " + std::to_string(n) + " is not one of the QR code's");
            } else if (which == 0) {
                // n = 1: p1 rows and p2 columns; n = 0: an aspect ratio, rows and columns left to the code.
                const bool fixed = n == 1 && (p1 == 0 || (p1 >= 3 && p1 <= 90)) && p2 <= 30;
                s.pdfRows = fixed ? p1 : 0;
                s.pdfColumns = fixed ? p2 : 0;
            } else if (which == 1 && n <= 8) {
                s.pdfError = n;
            } else if (which == 2 && n >= 1 && n <= 10) {
                s.pdfModule = n;
            } else if (which == 3 && n >= 1 && n <= 10) {
                s.pdfRowHeight = n;
            } else {
                StarSkip(in, "ESC GS x S",
                         "its setting " + std::to_string(which) + " " + std::to_string(n) + " is not one of PDF417's");
            }
            return;
        }
        if (what == 'D') {
            if (qr && in.Param() != '1') {
                if (!in.Cut()) StarSkip(in, "ESC GS y D", "only its data form 1 is read");
                return;
            }
            if (qr) in.Param();  // m: how the data is analysed, always automatically here
            const std::string_view data = in.Take(std::uint64_t(in.Param16()));
            if (!Whole(in)) return;
            (qr ? s.qrData : s.pdfData) = std::string(data);
            return;
        }
        if (what == 'P') {
            if (!Whole(in)) return;
            naming_ = qr ? "ESC GS y P" : "ESC GS x P";
            if (qr) PrintQr();
            else PrintPdf417();
            return;
        }
        if (in.Cut()) return;
        StarSkip(in, std::string(qr ? "ESC GS y " : "ESC GS x ") + Hex(what), "it is not a command this printer reads");
        return;
    }
    default: StarSkip(in, "ESC GS " + Hex(command), "it is not a command this printer reads"); return;
    }
}

void EscPosState::StarBarcode(Reader& in) {
    const int type = in.Param(), hri = Digit(in.Param()), mode = Digit(in.Param()), height = in.Param();
    if (in.Cut()) return;
    std::size_t length = 0;
    for (;; ++length) {
        const int byte = in.Peek(length);
        if (byte < 0) {
            if (!ended_) {
                in.Take(length + 1);  // the RS has not come yet
                return;
            }
            return StarSkip(in, "ESC b", "the stream ended before its RS");
        }
        if (byte == RS) break;
        if (length == star::MaxBarcodeText)
            return StarSkip(in, "ESC b",
                            "no RS ends its data within " + std::to_string(star::MaxBarcodeText) + " bytes");
    }
    const std::string_view data = in.Take(length);
    in.Take(1);  // the RS
    if (!Whole(in)) return;
    const int system = BarcodeSystemOf(type);
    if (system < 0)
        return StarSkip(in, "ESC b", "its barcode type " + std::to_string(type) + " is not one this printer draws");
    if (hri < 1 || hri > 4 || mode < 1 || mode > 9 || height == 0)
        return StarSkip(in, "ESC b", "its text, mode or height (" + std::to_string(hri) + ", " + std::to_string(mode) +
                                         ", " + std::to_string(height) + ") is out of range");
    naming_ = "ESC b";
    Settings& s = settings_;
    // Modes 1 to 3 (and their wide-to-narrow variants 4 to 9) make the narrowest bar 2, 3 or 4 dots.
    s.barModule = 2 + (mode - 1) % 3;
    s.barHeight = height;
    s.hri = hri % 2 == 0 ? 2 : 0;  // 2 and 4: the text below
    std::string text(data);
    if (system == 73) {  // Code 128 without a code set: the printer picks it; codes.h reads { as ESC/POS's escape
        std::string escaped = "{B";
        for (char c : text) escaped += c == '{' ? std::string("{{") : std::string(1, c);
        text = escaped;
    }
    const std::int64_t before = SheetY();
    Barcode(system, text);
    if (SheetY() == before)
        Notice("printer: ESC b at byte " + std::to_string(command_) +
               " printed nothing: its data is not a barcode of its type, or it is wider than the paper");
    if (hri <= 2) PrintLine(s.spacing);  // 1 and 2 feed a line after it
}

void EscPosState::StarLineRaster(std::string_view data, int bytesAcross) {
    StartLine();
    const std::int64_t width = std::int64_t(bytesAcross) * 8;
    Ink(24);
    const std::int64_t room = lineAcross_ - lineX_;
    const Geometry geometry = RasterImageGeometry(std::int32_t(width));
    DotMask image(std::clamp<std::int64_t>(room, 0, width), 24);
    if (image.Across() > 0 && !data.empty()) PlaceGeometryDots(image, data, geometry);
    RowTarget line = MaskTarget(canvas_);
    line.across = lineAcross_;
    Stamp(image, 0, image.Down(), line, lineX_, CanvasRows - 24, {1, 1});
    Drawn drawn;
    drawn.x0 = lineX_;
    drawn.x1 = std::min(lineX_ + image.Across(), lineAcross_);
    drawn.y0 = CanvasRows - 24;
    drawn.y1 = CanvasRows;
    drawn.image = DataOf(geometry, data);
    drawn.command = naming_;
    lineItems_.push_back(std::move(drawn));
    lineX_ += width;
}

// ------------------------------------------------------------ raster mode

void EscPosState::StarRasterCommand(Reader& in) {
    in.Next();  // the r
    const int what = in.Param();
    if (in.Cut()) return;
    if (what == 'A' || what == 'B' || what == 'C') {
        if (what == 'A' && !star_.raster) {
            BeforeBlock();
            star_ = State{};
            star_.raster = true;
        } else if (what == 'B' && star_.raster) {
            if (star_.rasterInked) StarRasterEnd(star_.eotMode, in.At());
            star_.raster = false;
        }
        return;  // C: the image buffer is cleared; its rows have printed already
    }
    int side = 0;
    if (what == 'm') {  // ESC * r m l n NUL, ESC * r m r n NUL
        side = in.Param();
        if (in.Cut()) return;
        if (side != 'l' && side != 'r') return StarSkip(in, "ESC * r m", "its side " + Hex(side) + " is not l or r");
    }
    std::string_view digits;
    if (!in.ToNul(MaxNumberDigits, digits))
        return StarSkip(in, std::string("ESC * r ") + char(what),
                        "no NUL ends its number within " + std::to_string(MaxNumberDigits) + " bytes");
    if (!Whole(in)) return;
    std::int64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return StarSkip(in, std::string("ESC * r ") + char(what), "its number is not decimal digits");
        n = n * 10 + (c - '0');
    }
    const std::string name = std::string("ESC * r ") + char(what);
    switch (what) {
    case 'Y':
        if (n > MaxRasterMove)
            return StarSkip(in, name, "it moves " + std::to_string(n) + " rows, more than " + std::to_string(MaxRasterMove));
        if (star_.raster) y_ += n, bottom_ = std::max(bottom_, y_);
        return;
    case 'N':
        if (n > MaxDiscard) return StarSkip(in, name, "it discards more than " + std::to_string(MaxDiscard) + " bytes");
        if (star_.raster) in.Skip(std::uint64_t(n));  // raster mode's only
        return;
    case 'E':
    case 'F':
        (what == 'E' ? star_.eotMode : star_.ffMode) = n == 0 ? DefaultEndMode : int(std::min<std::int64_t>(n, 99));
        return;
    case 'm':
        (side == 'l' ? star_.rasterLeft : star_.rasterRight) = std::min<std::int64_t>(n, width_);
        return;
    case 'P':
    case 'Q':
    case 'T':
    case 'K': return;  // page length, quality, top margin, colour: the roll has none of them to show
    default: StarSkip(in, name, "it is not a raster command this printer reads"); return;
    }
}

void EscPosState::StarRasterMode(Reader& in) {
    const int byte = in.Peek();
    if (byte == 'b' || byte == 'k') {
        in.Next();
        const std::string_view data = in.Take(std::uint64_t(in.Param16()));
        if (!Whole(in)) return;
        star_.skippingNoise = false;
        naming_ = byte == 'b' ? "raster b" : "raster k";
        StarRasterRow(data, byte == 'b');
        return;
    }
    if (byte == ESC) {
        in.Next();
        const int command = in.Param();
        if (in.Cut()) return;
        star_.skippingNoise = false;
        if (command == '*' && in.Peek() == 'r') return StarRasterCommand(in);
        if (command == '*' && in.Peek() < 0) {
            in.Param();
            return;
        }
        if (command == FF) {
            const int end = in.Param();
            if (!Whole(in)) return;
            naming_ = "ESC FF";
            if (end == 0 || end == 0x04) StarRasterEnd(end == 0 ? star_.ffMode : star_.eotMode, in.At());
            else StarSkip(in, "ESC FF " + Hex(end), "not ESC FF NUL or ESC FF EOT");
            return;
        }
        if (command == '@') {
            Initialise();
            star_ = State{};
            settings_.spacing = LineFeedFour;
            return;
        }
        return StarSkip(in, "ESC " + Hex(command), "it is not a command of raster mode");
    }
    // Bytes that are no command of raster mode: skipped, said once a run.
    in.Next();
    if (!star_.skippingNoise)
        StarSkip(in, Hex(byte), "it is no command of raster mode (the run of such bytes is skipped)");
    star_.skippingNoise = true;
}

void EscPosState::StarRasterRow(std::string_view data, bool feed) {
    star_.rasterInked = true;
    if (data.empty()) {  // a row of no dots: b still feeds it
        if (feed) y_ += 1, bottom_ = std::max(bottom_, y_);
        return;
    }
    // The row stands at the raster left margin, its right margin cut off.
    const Settings kept = settings_;
    settings_.justification = 0;
    settings_.margin = star_.rasterLeft;
    settings_.areaWidth = std::max<std::int64_t>(width_ - star_.rasterLeft - star_.rasterRight, 0);
    const auto bytes = std::int32_t(std::min<std::size_t>(data.size(), std::size_t(width_ + 7) / 8 + 1));
    PrintRaster(data.substr(0, std::size_t(bytes)), Offset(data), bytes * 8, 1, {1, 1});
    settings_.justification = kept.justification;
    settings_.margin = kept.margin;
    settings_.areaWidth = kept.areaWidth;
    if (!feed) y_ -= 1;  // k: the next row lies over this one
}

void EscPosState::StarRasterEnd(int mode, std::uint64_t end) {
    star_.rasterInked = false;
    switch (mode) {
    case 8:
    case 9:
    case 36:
    case 37: Cut(false, end); return;
    case 12:
    case 13: Cut(true, end); return;
    default: return;  // 1, 2, 3: fed out, not cut
    }
}
