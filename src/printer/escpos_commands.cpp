// The command reader's dispatch: one command read whole, then acted on.
#include "printer/escpos_state.h"

#include <algorithm>
#include <string>
#include <utility>

using namespace escpos;
using namespace printing;

// The handlers take all of a command's bytes from the reader before they act, and most act only if
// Whole(in) agrees, so a command cut short changes nothing.
void EscPosState::Command(Reader& in) {
    // Taken before the first byte is read, so that notices and records point at the command's
    // start.
    command_ = in.At();
    const int byte = in.Next();
    switch (byte) {
    case LF: PrintLine(settings_.spacing); return;
    // Does nothing, so CR LF feeds one line, not two.
    case CR: return;
    case 0x09: Tab(); return;
    case 0x0C:  // FF
        // The page has to print before ClearPage empties it, and page mode ends last.
        if (settings_.pageMode) {
            PrintPage();
            ClearPage();
            settings_.pageMode = false;
        } else {
            PrintLine(settings_.spacing);
        }
        return;
    case 0x18:  // CAN
        if (settings_.pageMode) ClearPage();
        return;
    case ESC: Esc(in); return;
    case GS: Gs(in); return;
    case FS: Fs(in); return;
    case DLE: Dle(in); return;
    default:
        // Control bytes not handled above are dropped one at a time; bytes from 0x80 up print as
        // characters.
        if (byte >= 0x20 && byte != 0x7F) Character(std::uint8_t(byte));
        return;
    }
}

// Acts on a parameter already read. Where n % 48 is used, the number 1 and the digit '1' (49) mean
// the same. Most values out of range leave the setting as it was.
void EscPosState::EscSetting(int command, int n) {
    Settings& s = settings_;
    switch (command) {
    case ' ': s.rightSpacing = n; return;
    // One byte sets all five fields, so a clear bit switches its style off: 56 is 8 + 16 + 32,
    // which gives emphasis, double height and double width in font A with no underline.
    case '!':
        s.font = n & 1 ? Font::B : Font::A;
        s.emphasis = n & 8;
        s.height = n & 16 ? 2 : 1;
        s.width = n & 32 ? 2 : 1;
        s.underline = n & 128 ? 1 : 0;
        return;
    case '-': s.underline = n % 48 <= 2 ? n % 48 : s.underline; return;
    case 'E':
    case 'G': s.emphasis = Bool(n); return;
    case 'M': s.font = n % 48 == 1 ? Font::B : n % 48 == 0 ? Font::A : s.font; return;
    case 'R':
        if (KnownInternationalSet(n)) s.internationalSet = n;
        return;
    case 't':
        if (KnownCodePage(n)) s.codePage = n;
        return;
    case 'V': s.rotated = n % 48 == 1 || n % 48 == 2; return;
    case '{':
        // Applies to a whole line, so it is ignored once the line has started.
        if (!lineStarted_) s.upsideDown = Bool(n);
        return;
    case '3': s.spacing = n; return;
    // Feeds by n for this line only; the stored spacing stays.
    case 'J': PrintLine(n); return;
    // One feed of n lines' spacing: 3 at a spacing of 30 feeds 90.
    case 'd': PrintLine(std::int64_t(n) * s.spacing); return;
    case 'a':
        if (!lineStarted_ && ((n >= 0 && n <= 2) || (n >= 48 && n <= 50))) s.justification = n % 48;
        return;
    case 'T':
        if (s.pageMode && n % 48 <= 3) {
            // Must run while the old direction still stands.
            LeaveArea();
            s.direction = n % 48;
        }
        return;
    default: return;
    }
}

void EscPosState::Esc(Reader& in) {
    // The parameter's value is dropped; the read is made so that the reader notes a byte that has
    // not come.
    if (in.AtEnd()) {
        in.Param();
        return;
    }
    const int command = in.Next();
    static constexpr char OneParameter[] = " !-EGMRtV{3JdaT";
    // strchr also finds the string's closing NUL, so without the second test a command byte of 0
    // would match.
    if (std::strchr(OneParameter, command) && command != 0) {
        const int n = in.Param();
        if (Whole(in)) EscSetting(command, n);
        return;
    }
    switch (command) {
    case '@': Initialise(); return;
    case '2': settings_.spacing = DefaultSpacing; return;
    case 'i':  // both partial cuts, with one or three points left
    case 'm': Cut(true, in.At()); return;
    case 'L':
        // The pending line goes to the paper before page mode turns on; after that it would belong
        // to the page. In page mode already, the command does nothing.
        if (!settings_.pageMode) {
            BeforeBlock();
            settings_.pageMode = true;
            ClearPage();
        }
        return;
    case 'S':
        // Leaves page mode and discards the page unprinted, unlike FF.
        if (settings_.pageMode) {
            ClearPage();
            settings_.pageMode = false;
        }
        return;
    case 0x0C:  // ESC FF: print the page, stay in page mode with it
        if (settings_.pageMode) PrintPage();
        return;
    case 'W': {
        std::int64_t v[4];
        for (auto& value : v) value = in.Param16();
        if (!Whole(in)) return;
        // Only the row values are reported; the horizontal ones are clamped without a notice.
        if (v[1] > MaxPageHeight || v[3] > MaxPageHeight)
            Notice("printer: ESC W at byte " + std::to_string(command_) + " asks for a page area from row " +
                   std::to_string(v[1]) + ", " + std::to_string(v[3]) + " rows tall: each is clamped to " +
                   std::to_string(MaxPageHeight) + " rows");
        // The old area is left before its fields change below.
        if (settings_.pageMode) LeaveArea();
        settings_.areaX = std::min<std::int64_t>(v[0], width_);
        settings_.areaY = std::min<std::int64_t>(v[1], MaxPageHeight);
        // The width is limited to what remains right of the new areaX, and is at least 1: on 576
        // dots, x 500 with a width of 200 keeps 76.
        settings_.areaDx = std::clamp<std::int64_t>(v[2], 1, std::max<std::int64_t>(width_ - settings_.areaX, 1));
        settings_.areaDy = std::clamp<std::int64_t>(v[3], 1, MaxPageHeight);
        return;
    }
    case '$': {
        const int x = in.Param16();
        if (Whole(in)) MoveTo(x);
        return;
    }
    case '\\': {
        // The offset is signed: 65526 means 10 dots to the left.
        const int dx = std::int16_t(in.Param16());
        if (Whole(in)) MoveTo(lineX_ + dx);
        return;
    }
    case 'D': {
        std::string_view columns;
        if (!in.ToNul(MaxTabStops, columns))
            return Refuse(in, "ESC D", "no NUL ends its stops within " + std::to_string(MaxTabStops) + " bytes");
        if (Whole(in)) SetTabs(columns);
        return;
    }
    case '*': {
        if (in.AtEnd()) in.Param();  // its mode has not come yet
        // The mode is only peeked at, so an unknown one stays in the stream and is read as the
        // start of the next command.
        const auto mode = ColumnModeOf(in.Peek());
        if (!mode) return;
        in.Next();
        const int columns = in.Param16();
        const std::string_view data = in.Take(std::uint64_t(ColumnImageBytes(*mode, columns)));
        if (Whole(in)) ColumnImageInLine(data, *mode, columns);
        return;
    }
    default: SkipOther(in, ESC, command); return;
    }
}

void EscPosState::Gs(Reader& in) {
    if (in.AtEnd()) {
        in.Param();
        return;
    }
    const int command = in.Next();
    switch (command) {
    case 'v': {
        if (in.AtEnd()) in.Param();  // its '0' has not come yet
        if (in.Peek() != '0') return;
        in.Next();
        const int m = in.Param(), perRow = in.Param16(), rows = in.Param16();
        // Sizes read past the end of the stream mean nothing, so they are not used to refuse or
        // take data.
        if (in.Cut()) return;
        // Multiplied in 64 bits, since two 16-bit sizes can give 4294836225, more than an int
        // holds.
        const std::uint64_t declared = std::uint64_t(perRow) * std::uint64_t(rows);
        if (declared > MaxCommandData) return Refuse(in, "GS v 0", Declares(declared, MaxCommandData));
        const std::string_view data = in.Take(declared);
        if (!Whole(in)) return;
        // The data has been taken by now, so an unknown mode prints nothing and its bytes are not
        // read as text.
        if (const auto size = RasterDotSize(m)) PrintRaster(data, Offset(data), perRow * 8, rows, *size);
        return;
    }
    case '(': {
        const int kind = in.Param();
        // Taken for every kind, so a kind not handled here is skipped whole.
        const std::string_view body = in.Take(std::uint64_t(in.Param16()));
        if (!Whole(in)) return;
        if (kind == 'L') Graphics(body);
        if (kind == 'k') TwoDCode(body);
        return;
    }
    case '8': {
        const int kind = in.Param();
        const std::uint64_t low = std::uint64_t(in.Param16());
        // The length is 32 bits in two halves, the low one first: 16 then 1 gives 65552. Reading
        // `low` in its own statement fixes that order.
        const std::uint64_t declared = low | std::uint64_t(in.Param16()) << 16;
        if (in.Cut()) return;
        if (declared > MaxCommandData) return Refuse(in, "GS 8", Declares(declared, MaxCommandData));
        const std::string_view body = in.Take(declared);
        if (Whole(in) && kind == 'L') Graphics(body);
        return;
    }
    case 'k': {
        const int m = in.Param();
        std::string_view data;
        // Above 6 a length byte comes before the data; from 0 to 6 the data runs to a NUL instead.
        if (m > 6) data = in.Take(std::uint64_t(in.Param()));
        else if (!in.Cut() && !in.ToNul(MaxBarcodeText, data))
            return Refuse(in, "GS k", "no NUL ends its data within " + std::to_string(MaxBarcodeText) + " bytes");
        if (Whole(in)) Barcode(m, data);
        return;
    }
    case '*': {
        const int x = in.Param(), y = in.Param();
        // The size counts in units of 8 dots: x 2 and y 3 make 16 columns of 3 bytes, 48 in all.
        const std::string_view data = in.Take(std::uint64_t(x) * std::uint64_t(y) * 8);
        if (Whole(in)) downloaded_ = ColumnImage(data, Offset(data), x * 8, y);
        return;
    }
    case 'V': {
        const int m = in.Param();
        // Only these modes carry a second byte; reading one for the others would swallow the start
        // of the next command.
        const bool feeds = m == 65 || m == 66 || m == 97 || m == 98 || m == 103 || m == 104;
        const int n = feeds ? in.Param() : 0;
        if (!Whole(in)) return;
        if (feeds) {  // the line prints, then the paper feeds n to the cutter
            PrintLine(0);
            // In page mode the paper does not move, so the feed is dropped.
            y_ += settings_.pageMode ? 0 : n;
        }
        Cut(m == 1 || m == 49 || m == 66 || m == 98 || m == 104, in.At());
        return;
    }
    default: break;
    }
    // One or two parameter bytes that set something.
    static constexpr char OneParameter[] = "!BHfhw/";
    // The two bytes after these are read as one 16-bit number.
    static constexpr char TwoParameters[] = "LW$\\";
    if (std::strchr(OneParameter, command) && command != 0) {
        const int n = in.Param();
        if (Whole(in)) GsSetting(command, n);
        return;
    }
    if (std::strchr(TwoParameters, command) && command != 0) {
        const int n = in.Param16();
        if (Whole(in)) GsPosition(command, n);
        return;
    }
    SkipOther(in, GS, command);
}

void EscPosState::GsSetting(int command, int n) {
    Settings& s = settings_;
    switch (command) {
    case '!':
        // Bits 4 to 6 give the width and bits 0 to 2 the height, each 1 to 8: 0x12 is 2 wide and 3
        // high.
        s.width = 1 + (n >> 4 & 7);
        s.height = 1 + (n & 7);
        break;
    case 'B': s.reverse = Bool(n); break;
    case 'H': s.hri = n % 48 <= 3 ? n % 48 : s.hri; break;
    // Unlike ESC M, a value it does not know selects font A.
    case 'f': s.hriFont = n % 48 == 1 ? Font::B : Font::A; break;
    // A height of 0 becomes 1, so the bars keep at least one row.
    case 'h': s.barHeight = std::max(n, 1); break;
    case 'w': s.barModule = n >= 1 && n <= 6 ? n : s.barModule; break;
    case '/':
        if (downloaded_) PrintBlock(downloaded_->dots, SizeOfMode(n), &downloaded_->data);
        break;
    default: break;
    }
}

void EscPosState::GsPosition(int command, int n) {
    switch (command) {
    case 'L':
    case 'W':
        // Margin and area width would shift a line already begun, so they change only between
        // lines.
        if (!lineStarted_) (command == 'L' ? settings_.margin : settings_.areaWidth) = n;
        break;
    case '$':
        if (!settings_.pageMode) break;
        // The line so far is placed at the old pageY_ before that moves.
        PlacePageLine();
        pageY_ = std::min<std::int64_t>(n, PageDown());
        break;
    case '\\':
        if (!settings_.pageMode) break;
        PlacePageLine();
        // n is signed here: 65516 means 20 up, so 50 becomes 30, and 10 stops at 0.
        pageY_ = std::clamp<std::int64_t>(pageY_ + std::int16_t(n), 0, PageDown());
        break;
    default: break;
    }
}

void EscPosState::Fs(Reader& in) {
    if (in.AtEnd()) {
        in.Param();
        return;
    }
    const int command = in.Next();
    if (command == 'p') {  // FS p n m: print NV bit image n
        const int n = in.Param(), m = in.Param();
        // Images are numbered from 1; 0 or a number past the last prints nothing.
        if (Whole(in) && n >= 1 && std::size_t(n) <= nvBitImages_.size()) {
            const Image& image = nvBitImages_[std::size_t(n - 1)];
            PrintBlock(image.dots, SizeOfMode(m), &image.data);
        }
        return;
    }
    if (command == 'q') {  // FS q n [xL xH yL yH d...]...: replaces every NV bit image
        // Gathered aside and moved in only at the end, so a refused or cut command keeps the old
        // images. An n of 0 leaves none.
        std::vector<Image> images;
        std::uint64_t total = 0;
        for (int n = in.Param(); n > 0 && !in.Cut(); --n) {
            const int x = in.Param16(), y = in.Param16();
            if (in.Cut()) return;
            const std::uint64_t declared = std::uint64_t(x) * std::uint64_t(y) * 8;
            // Held as one bit a dot in rows padded to 64 bits: at most 64 times
            // its data for an image one byte across.
            total += std::uint64_t(y) * 8 * ((std::uint64_t(x) * 8 + 63) / 64 * 8);
            // Tested before the data is taken, and against the sum so far, so many small images
            // are refused just as one large one is.
            if (declared > MaxCommandData || total > MaxStoreBytes)
                return Refuse(in, "FS q", "its images take more than the " + std::to_string(MaxStoreBytes) +
                                              " bytes the printer holds for them");
            const std::string_view data = in.Take(declared);
            images.push_back(ColumnImage(data, Offset(data), x * 8, y));
        }
        if (Whole(in)) nvBitImages_ = std::move(images);
        return;
    }
    SkipOther(in, FS, command);
}

void EscPosState::Dle(Reader& in) {
    if (in.AtEnd()) in.Param();  // which request it is has not come yet
    const int command = in.Peek();
    // Only peeked at, so after a DLE an unlisted byte is still read as a command of its own.
    // Requests are stepped over without an answer.
    if (command == 0x04 || command == 0x05) {
        in.Skip(2);
    } else if (command == 0x14) {
        in.Next();
        const int function = in.Param();
        in.Skip(function == 7 ? 1 : function == 8 ? 7 : 2);
    }
}

// A command that is not acted on must still be stepped over by its exact length, or its parameters
// would print as text.
void EscPosState::SkipOther(Reader& in, int introducer, int command) {
    if (const auto parameters = FixedParameters(introducer, command)) {
        in.Skip(std::uint64_t(*parameters));
        return;
    }
    SkipVariable(in, introducer, command);
}

void EscPosState::MoveTo(std::int64_t x) {
    // Runs even if x is then rejected; a position outside the line leaves lineX_ alone.
    StartLine();
    if (x >= 0 && x < lineAcross_) lineX_ = x;
}
