// The printer's state, one class whose parts are defined by what they
// model, each in a file of its own:
//   escpos.cpp           feeding, notices, ESC @ and the printable area:
//                        Feed, EndOfStream, EndOfConnection, Run, Notice, TakeNotices,
//                        Refuse, Initialise, AreaLeft, AreaWidth, JustifiedShift
//   escpos_commands.cpp  the commands read and dispatched (ESC, GS, FS, DLE):
//                        Command, Esc, EscSetting, Gs, GsSetting, GsPosition, Fs, Dle, SkipOther,
//                        MoveTo
//   escpos_line.cpp      the line being built: text, tabs, ESC * images:
//                        StartLine, ClearLine, Character, Tab, SetTabs, ColumnImageInLine,
//                        PlaceLineItem, StampLine, PrintLine
//   escpos_blocks.cpp    what prints at once: images, barcodes, 2D codes, graphics:
//                        BeforeBlock, PrintBlock, Barcode, PrintQr, PrintPdf417, Graphics, TwoDCode
//   escpos_page.cpp      page mode: its area, its directions, printing the page:
//                        PageCanvas, DevelopArea, PlacePageLine, LeaveArea, PrintPage, ClearPage
//   escpos_sheet.cpp     the roll: rows kept in chunks, cuts, what drew what:
//                        Height, Rows, Forget, PaperRow, Record, KeepDrawn, DotSource,
//                        OpenReceipt, Cut, RollTarget, SheetTarget, PageTarget
//   star_commands.cpp    the roll's second language, StarPRNT and Star Line Mode,
//                        read and dispatched onto the same line, blocks and roll:
//                        StarCommand, StarEsc, StarEscGs, StarRaster..., StarSkip
// Private to the printer room: everything else sees EscPosPrinter only,
// which holds one EscPosState.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/dot_mask.h"
#include "display/geometry.h"
#include "printer/bit_rows.h"
#include "printer/escpos_types.h"
#include "printer/escpos_images.h"
#include "printer/escpos_reader.h"
#include "printer/font.h"
#include "printer/star_state.h"

namespace escpos {

using printing::Font;

inline constexpr int DefaultSpacing = 30;
inline constexpr int MaxSize = 8;                  // GS ! width and height
inline constexpr std::int64_t CanvasRows = 24 * MaxSize;  // the tallest character
inline constexpr std::int64_t RasterChunkRows = 64;  // a tall raster is placed this many rows at a time
inline constexpr std::int64_t PaperChunkRows = 256;  // the roll is kept in chunks of this many rows
inline constexpr std::int64_t DefaultPageHeight = 1662;  // page mode's area without ESC W
inline constexpr std::int64_t MaxPageHeight = 1 << 14;   // ESC W's area is clamped to it, with a notice

// What the printer holds, as a real printer's buffers bound it. A command
// declaring more data than it holds is refused (its header skipped, the
// bytes after it read as commands again) instead of waiting for data that
// would swallow every later job.
inline constexpr std::uint64_t MaxCommandData = std::uint64_t(1) << 22;  // 4 MiB: an image's or GS 8 L's data
inline constexpr std::uint64_t MaxStoreBytes = std::uint64_t(1) << 22;   // the dots each image store holds
inline constexpr std::size_t MaxTabStops = 32;                            // ESC D n1 .. nk NUL
inline constexpr std::size_t MaxBarcodeText = 255;                        // GS k m d1 .. dk NUL
inline constexpr std::size_t MaxNoticesHeld = 64;  // told ones beyond it are only counted
inline constexpr std::size_t MaxDrawnKept = std::size_t(1) << 19;  // what drew what: about 46 MB

// ------------------------------------------------------------- images

// Where an image's dots come from: its data in the stream, read by the
// geometry that placed them.
struct ImageData {
    Geometry geometry;
    std::uint64_t offset = 0;  // the data's first byte in the stream
    std::uint64_t length = 0;
};

// A stored image: one bit a data dot, and the data they came from.
struct Image {
    DotMask dots{0, 0};
    ImageData data;
};

// The bytes an image's dots take.
inline std::uint64_t HeldBytes(const Image& image) { return image.dots.Stride() * std::uint64_t(image.dots.Down()); }

// FS q / GS * data, and GS v 0 / raster data, as a stored image.
Image ColumnImage(std::string_view data, std::uint64_t offset, std::int32_t columns, std::int32_t bytesPerColumn);
Image RasterOf(std::string_view data, std::uint64_t offset, std::int32_t widthDots, std::int64_t rows);

// ------------------------------------------------------- what drew what

// Something drawn on a sheet (the roll, the page of page mode, the line
// being composed), and what drew its dots: one byte (a character, or the
// first byte of a command: a barcode, a cut), consecutive characters of
// one cell width each, or the bits of an image's data.
struct Drawn {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // columns x0 .. x1 - 1, rows y0 .. y1 - 1
    std::int64_t floor = 0;     // on the roll: the top of the line when it was put there
    std::uint64_t byte = 0;     // the (first) byte's offset in the stream
    std::int64_t advance = 0;   // characters: a cell's width; 0: one byte for all of it
    std::shared_ptr<const ImageData> image;  // or the image data whose bits drew it
    DotSize dot{1, 1};          // an image's data dot, in its own frame
    int turns = 0;              // quarter turns from its own frame to the sheet's
    bool named = true;          // false: things past the bound of what is recorded, no byte known
    const char* command = nullptr;  // the command that drew it, where the language names it

    bool Covers(std::int64_t x, std::int64_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    // The point of its own frame that lies at (x, y) of the sheet.
    std::pair<std::int64_t, std::int64_t> Own(std::int64_t x, std::int64_t y) const {
        switch (turns) {
        case 1: return {y1 - 1 - y, x - x0};
        case 2: return {x1 - 1 - x, y1 - 1 - y};
        case 3: return {y - y0, x1 - 1 - x};
        default: return {x - x0, y - y0};
        }
    }
};

// A frame placed on a sheet: its point (u, v) of w x h lies at
// (x + u, y + v) turned by `turns` quarter turns, as page mode's directions
// and an upside-down line turn their dots.
struct Placement {
    int turns;
    std::int64_t x, y, w, h;

    std::pair<std::int64_t, std::int64_t> At(std::int64_t u, std::int64_t v) const {
        switch (turns) {
        case 1: return {x + v, y + w - 1 - u};
        case 2: return {x + w - 1 - u, y + h - 1 - v};
        case 3: return {x + h - 1 - v, y + u};
        default: return {x + u, y + v};
        }
    }
    // The drawn thing on the sheet, cut to columns left .. right - 1.
    Drawn Place(Drawn drawn, std::int64_t left, std::int64_t right) const {
        const auto [ax, ay] = At(drawn.x0, drawn.y0);
        const auto [bx, by] = At(drawn.x1 - 1, drawn.y1 - 1);
        drawn.x0 = std::max(std::min(ax, bx), left);
        drawn.x1 = std::min(std::max(ax, bx) + 1, right);
        drawn.y0 = std::min(ay, by);
        drawn.y1 = std::max(ay, by) + 1;
        drawn.turns = (drawn.turns + turns) % 4;
        return drawn;
    }
};

// m of FS p, GS /, and the bx/by of the graphics commands as a dot size.
inline DotSize SizeOfMode(int m) { return RasterDotSize(m).value_or(DotSize{1, 1}); }

// A raster stored by GS ( L function 112, waiting for function 50.
struct StoredRaster {
    std::string data;
    std::uint64_t offset = 0;  // of its data in the stream
    std::int32_t width = 0;
    std::int64_t rows = 0;
    DotSize size{1, 1};
};

// ----------------------------------------------------------- settings

// What ESC @ resets.
struct Settings {
    int spacing = DefaultSpacing;
    int justification = 0;
    std::int64_t margin = 0, areaWidth = 1 << 20;
    // characters
    Font font = Font::A;
    bool emphasis = false, reverse = false, upsideDown = false, rotated = false;
    int underline = 0;  // dots
    int width = 1, height = 1;
    int rightSpacing = 0;
    int codePage = 0, internationalSet = 0;
    std::vector<std::int64_t> tabs;  // dots; empty: every 8 font-A cells
    bool tabsSet = false;
    // barcodes
    int barHeight = 162, barModule = 3, hri = 0;
    Font hriFont = Font::A;
    // 2D codes
    int qrModel = 50, qrModule = 3, qrError = 48;
    std::string qrData;
    int pdfColumns = 0, pdfRows = 0, pdfModule = 3, pdfRowHeight = 3, pdfError = -1;
    bool pdfTruncated = false;
    std::string pdfData;
    StoredRaster graphics;
    // page mode
    bool pageMode = false;
    std::int64_t areaX = 0, areaY = 0, areaDx = 0, areaDy = DefaultPageHeight;
    int direction = 0;
};

inline int Bool(int n) { return n & 1; }

}  // namespace escpos

struct EscPosState {
    using Drawn = escpos::Drawn;
    using Image = escpos::Image;
    using ImageData = escpos::ImageData;
    using Reader = escpos::Reader;
    using Settings = escpos::Settings;
    using ColumnMode = escpos::ColumnMode;
    using DotSize = escpos::DotSize;
    using Glyph = printing::Glyph;
    using RowTarget = printing::RowTarget;

    EscPosState(std::int32_t width, std::int64_t rowsKept);

    // feeding (escpos.cpp) --------------------------------------------------

    void Feed(std::string_view bytes);
    void EndOfStream();
    std::size_t EndOfConnection();
    void Run();

    // A command's side effects wait until it is whole (or the stream ends).
    bool Whole(const Reader& in) const;

    // notices (escpos.cpp) --------------------------------------------------

    // Something the printer did on its own that the user should hear of.
    void Notice(std::string text);
    std::vector<std::string> TakeNotices();

    // A command declaring more than the printer holds: the header read so
    // far is skipped (the reader stays after it) and the rest is read as
    // commands again.
    void Refuse(const Reader& in, const char* name, const std::string& why);
    static std::string Declares(std::uint64_t bytes, std::uint64_t most);

    // the roll (escpos_sheet.cpp) -------------------------------------------

    std::int64_t Height() const;
    DotMask Rows(std::int64_t top, std::int64_t count) const;

    // The paper's chunks wholly above `row` go; the rows kept are counted
    // again from there.
    void Forget(std::int64_t row);

    // Row y of the paper kept, or nothing (blank, or let go of).
    const std::uint8_t* PaperRow(std::int64_t y) const;
    void NoteLost(std::int64_t y0, std::int64_t y1);

    // Whether dots on rows y0 .. y1 - 1 may still be kept: there is room
    // for a chunk, or one of theirs is there.
    bool MayKeep(std::int64_t y0, std::int64_t y1) const;

    // what drew a dot (escpos_sheet.cpp) ------------------------------------

    // What drew dot (x, y) of the roll: the newest image whose bit there is
    // set, else the one character or command drawn there. Where several
    // were drawn over each other and no image's bit decides, it is not
    // known which of them drew the dot.
    EscPosDotSource DotSource(std::int64_t x, std::int64_t y) const;
    EscPosReceipt OpenReceipt() const;

    // settings (escpos.cpp) -------------------------------------------------

    void Initialise();
    std::int64_t AreaLeft() const;
    std::int64_t AreaWidth() const;

    // Free room before an item `used` dots wide, by the justification.
    std::int64_t JustifiedShift(int justification, std::int64_t area, std::int64_t used) const;

    // sheets (escpos_sheet.cpp) ---------------------------------------------

    // The roll: rows are added as dots reach them, up to the rows kept.
    RowTarget RollTarget();

    // Where lines and images print: the roll at y_, or the page at its
    // vertical position.
    RowTarget SheetTarget();

    // The page, noting the rows drawn on, so that printing it looks at
    // those rows only.
    RowTarget PageTarget();
    std::int64_t& SheetY();

    // After something `rows` tall printed at the sheet's position.
    void Printed(std::int64_t rows);
    std::int64_t SheetAcross() const;

    // What was just drawn on the sheet, and what drew it.
    void Record(Drawn drawn);

    // What drew what on the roll, up to MaxDrawnKept things; past it they
    // become one thing that names no byte (its dots say "byte not known"),
    // grown to cover them all, until rows are let go of.
    void KeepDrawn(Drawn drawn);

    // An image's data, from the stream.
    std::shared_ptr<const ImageData> DataOf(const Geometry& geometry, std::string_view data) const;
    std::uint64_t Offset(std::string_view part) const;

    // line (escpos_line.cpp) ------------------------------------------------

    void ClearLine();

    // The line takes the printable area, the justification and upside-down
    // as they are when its first item comes.
    void StartLine();
    std::int64_t LineShift() const;

    // Where a thing drawn on the line lies once the line is stamped onto a
    // sheet `across` dots wide with its top at y (as StampLine places it).
    Drawn PlaceLineItem(const Drawn& drawn, std::int64_t y, std::int64_t across) const;

    // The line's dots onto a sheet with its top at y.
    void StampLine(RowTarget target, std::int64_t y) const;

    // Prints the line at the top of the current line, then feeds at least
    // by what it printed.
    void PrintLine(std::int64_t feed);

    // An item `height` rows tall from dot x of the line: the line grows.
    void Ink(std::int64_t height);

    // text (escpos_line.cpp) ------------------------------------------------

    // The character's cell at one dot a dot: glyph, turn, emphasis, reverse.
    DotMask Cell(std::uint8_t byte) const;
    std::int64_t CellAdvance(const Glyph& glyph) const;
    void Character(std::uint8_t byte);

    // The character's cell on the line, drawn by its byte: the cell beside
    // the cell of the byte before it, of the same size, continues it.
    void DrawnCharacter(std::int64_t advance, std::int64_t height);
    std::int64_t DefaultTab() const;
    void Tab();

    // ESC D n1 ... nk NUL: stops in cells of the character as it is now.
    void SetTabs(std::string_view columns);

    // ESC * m nL nH d...: a column image in the line, cut at its right end.
    void ColumnImageInLine(std::string_view data, const ColumnMode& mode, int columns);

    // blocks (escpos_blocks.cpp) --------------------------------------------

    // Something that prints at once from the top of the current line,
    // justified in the area: the line before it prints first.
    void BeforeBlock();

    // An image, or (no data) the dots of the command being read.
    void PrintBlock(const DotMask& image, DotSize size, const ImageData* data = nullptr);

    // A raster placed a few rows at a time, so a tall one needs no mask of
    // its own size.
    void PrintRaster(std::string_view data, std::uint64_t offset, std::int32_t widthDots, std::int64_t rows,
                     DotSize size);

    // A line of HRI text centred over `across` dots, in the plain font.
    DotMask HriLine(const std::string& text, std::int64_t across) const;

    // GS k: bars GS w dots a module and GS h tall, HRI above and/or below.
    // A barcode wider than the area is not printed, as on the printer.
    void Barcode(int system, std::string_view data);
    void PrintQr();
    void PrintPdf417();

    // cuts (escpos_sheet.cpp) -----------------------------------------------

    // The receipt ends here: a dashed row across the roll (dotted for a
    // partial cut), its last row, and the next receipt starts below it.
    void Cut(bool partial, std::uint64_t end);

    // page mode (escpos_page.cpp) -------------------------------------------

    std::int64_t PageAcross() const;
    std::int64_t PageDown() const;

    // The area as the direction reads it: lines run across it.
    DotMask& PageCanvas();

    // The area's dots turned from the direction onto the page, which holds
    // what every area and direction put there until it prints: a new area
    // or direction adds to the page, it does not clear it. Only the rows
    // drawn on are looked at, a word at a time: an area costs what was
    // drawn on it, not its whole size.
    void DevelopArea();
    void MarkDeveloped(std::int64_t row);

    // GS $, GS \ mid-line: the text so far stays where it was placed, and
    // the next goes on across from where it ended.
    void PlacePageLine();

    // ESC T, ESC W: the line so far stays where it was placed, and the
    // position goes to the new origin.
    void LeaveArea();

    // The page onto the paper at y_; the paper moves past its lowest area.
    // Only its rows drawn on are printed, and none of a page whose rows
    // could not be kept.
    void PrintPage();
    void ClearPage();

    // Star (star_commands.cpp) ---------------------------------------------

    // One StarPRNT / Star Line command read whole, then acted on, as
    // Command does for ESC/POS.
    void StarCommand(Reader& in);
    void StarEsc(Reader& in);
    void StarEscGs(Reader& in);
    void StarSetting(int command, int n);
    // ESC b n1 n2 n3 n4 d... RS
    void StarBarcode(Reader& in);
    // ESC * r x ...: raster mode's settings, and entering and leaving it.
    void StarRasterCommand(Reader& in);
    // The bytes read in raster mode.
    void StarRasterMode(Reader& in);
    // A raster row at the raster left margin; the paper feeds a row when `feed`.
    void StarRasterRow(std::string_view data, bool feed);
    // ESC FF EOT / ESC FF NUL, and leaving raster mode with rows printed.
    void StarRasterEnd(int mode, std::uint64_t end);
    // ESC k n1 n2: 24 rows of n1 + 256 n2 bytes, in the line.
    void StarLineRaster(std::string_view data, int bytesAcross);
    // A command that cannot be used: skipped by what was read of it (at
    // least its introducer and command byte), counted and said.
    void StarSkip(const Reader& in, const std::string& name, const std::string& why);

    // commands (escpos_commands.cpp) ----------------------------------------

    void Command(Reader& in);

    // ESC x with one parameter n that sets a flag or a number.
    void EscSetting(int command, int n);
    void Esc(Reader& in);
    void Gs(Reader& in);
    void GsSetting(int command, int n);
    void GsPosition(int command, int n);
    void Fs(Reader& in);

    // DLE EOT n, DLE ENQ n and DLE DC4 fn ...: real-time requests.
    void Dle(Reader& in);

    // A command that draws nothing: skipped by its length when known, else
    // just its introducer and command byte (already taken).
    void SkipOther(Reader& in, int introducer, int command);

    // ESC $ / ESC \: a position outside the printable area is ignored.
    void MoveTo(std::int64_t x);

    // GS ( L (escpos_blocks.cpp) --------------------------------------------

    // GS ( L / GS 8 L: the body after the length bytes, m fn ...
    void Graphics(std::string_view body);

    // GS ( k (escpos_blocks.cpp) --------------------------------------------

    // cn fn parameters...: 49 QR code, 48 PDF417.
    void TwoDCode(std::string_view body);

    // state ------------------------------------------------------------------

    std::int32_t width_;
    std::int64_t rowsKept_;
    RollLanguage language_ = RollLanguage::EscPos;
    const char* naming_ = nullptr;  // the command being read, where the language names what it draws
    star::State star_;
    // The roll's rows from base_ on, in chunks made where dots are drawn:
    // paper fed blank takes no room. At most chunksKept_ of them.
    std::map<std::int64_t, DotMask> paper_;
    std::int64_t chunksKept_;
    std::int64_t lostFrom_ = INT64_MAX, lostTo_ = INT64_MIN;  // rows whose dots found no room
    std::int64_t lastChunk_ = -1;      // the chunk RollTarget gave last
    DotMask* lastMask_ = nullptr;
    std::int64_t base_ = 0;  // rows above it are forgotten
    std::int64_t y_ = 0;       // top of the current line on the roll
    std::int64_t bottom_ = 0;  // below the lowest printed row

    std::string stream_;     // the stream's bytes from its byte streamBase_ on
    std::uint64_t streamBase_ = 0;  // 64 bits: a long stream outgrows a 32-bit count
    std::size_t streamKept_ = EscPosStreamBytesKept;
    std::vector<std::string> notices_;
    std::uint64_t noticesDropped_ = 0, refused_ = 0;
    std::uint64_t at_ = 0;       // the next command (every place counts from the stream's first byte)
    std::uint64_t command_ = 0;  // the command being read
    bool ended_ = false;

    std::vector<EscPosReceipt> cuts_;
    std::int64_t receiptTop_ = 0;
    std::uint64_t receiptFrom_ = 0;

    Settings settings_;
    // Stored images last until the printer is switched off: ESC @ keeps them.
    std::vector<Image> nvBitImages_;
    std::optional<Image> downloaded_;
    std::map<std::pair<int, int>, Image> nvGraphics_, downloadGraphics_;
    std::uint64_t nvGraphicsBytes_ = 0, downloadGraphicsBytes_ = 0;  // their dots' bytes

    DotMask canvas_;  // the line, its items standing on the bottom row
    bool lineStarted_ = false, lineInked_ = false, lineUpsideDown_ = false;
    int lineJustification_ = 0;
    std::int64_t lineLeft_ = 0, lineAcross_ = 0, lineX_ = 0, lineHeight_ = 0;

    DotMask page_;  // page mode: the area in its direction
    std::int64_t pageY_ = 0;
    std::int64_t pageInkTop_ = INT64_MAX, pageInkEnd_ = 0;  // the rows of it drawn on
    DotMask developed_{0, 0};  // the page: what earlier areas and directions put there
    std::int64_t developedInkTop_ = INT64_MAX, developedInkEnd_ = 0;  // the rows of it drawn on

    // What drew what: on the line, on the page, and on the roll in the
    // order it was put there (with the rows: let go with them).
    std::vector<Drawn> lineItems_, pageItems_, developedItems_;
    std::deque<Drawn> drawn_;
};
