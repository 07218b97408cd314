// What prints at once from the top of the current line: raster and bit
// images, the graphics buffer and its stores, barcodes and 2D codes.
#include "printer/escpos_state.h"

#include <algorithm>
#include <string>
#include <utility>

#include "display/placement.h"
#include "printer/codes.h"

using namespace escpos;
using namespace printing;

namespace escpos {

// FS q / GS * data: `columns` columns of `bytesPerColumn` bytes, the first
// byte on top, most significant bit on top. An image cut short by the end
// of the stream keeps the columns its data reaches, so a declared size
// never allocates more than its data.
Image ColumnImage(std::string_view data, std::uint64_t offset, std::int32_t columns, std::int32_t bytesPerColumn) {
    // Zero bytes per column would divide by zero just below, so such a size gives an empty image.
    if (bytesPerColumn <= 0) return {};
    // Rounds up so that a last column cut off part way still counts: 50 bytes at 24 a column make
    // 3 columns.
    const std::int64_t present = (std::int64_t(data.size()) + bytesPerColumn - 1) / bytesPerColumn;
    // Data shorter than one column lowers the height as well: 2 bytes of a 24-byte column give 16
    // rows, not 192.
    const std::int64_t rows = std::min<std::int64_t>(std::int64_t(bytesPerColumn) * 8, std::int64_t(data.size()) * 8);
    Geometry g;
    g.layout = Layout::Vertical;
    g.exact = false;
    g.width = columns;
    g.height = bytesPerColumn * 8;
    g.bits = BitOrder::MsbFirst;
    g.scale = 1;
    // The mask has the size the data reaches, while the geometry beside it keeps the declared
    // width and height.
    Image image{DotMask(std::min<std::int64_t>(columns, present), rows), {g, offset, data.size()}};
    if (image.dots.Across() > 0 && image.dots.Down() > 0) PlaceGeometryDots(image.dots, data, g);
    return image;
}

// Keeps the rows its data reaches, a partial last row included: 20 dots across take 3 bytes a row,
// so 10 bytes give at most 4 rows. A width of 0 skips the division and leaves a mask with no dots
// to place.
Image RasterOf(std::string_view data, std::uint64_t offset, std::int32_t widthDots, std::int64_t rows) {
    const std::int64_t perRow = (std::int64_t(widthDots) + 7) / 8;
    if (perRow > 0) rows = std::min(rows, (std::int64_t(data.size()) + perRow - 1) / perRow);
    Image image{DotMask(widthDots, rows), {RasterImageGeometry(widthDots), offset, data.size()}};
    if (image.dots.Across() > 0 && image.dots.Down() > 0)
        PlaceGeometryDots(image.dots, data, image.data.geometry);
    return image;
}

}  // namespace escpos

// Ends the current line so that a block starts at the left of a fresh one. Callers run this before
// they test their data, so a block that turns out empty or cannot be encoded still ends the line.
void EscPosState::BeforeBlock() {
    if (lineInked_) PrintLine(settings_.spacing);
    ClearLine();
}

// Stamps a finished mask at the justified place, records where it landed and moves the paper below
// it. `size` is how many printed dots each mask dot becomes. `data` may be null, and the record
// then carries no image data.
void EscPosState::PrintBlock(const DotMask& image, DotSize size, const ImageData* data) {
    BeforeBlock();
    if (image.Across() == 0 || image.Down() == 0) return;
    const std::int64_t area = AreaWidth();
    const std::int64_t x =
        AreaLeft() + JustifiedShift(settings_.justification, area, image.Across() * size.width);
    RowTarget target = SheetTarget();
    // Clips to the print area as well as to the sheet, so an image wider than the area loses its
    // right side.
    target.across = std::min(target.across, AreaLeft() + area);
    Stamp(image, 0, image.Down(), target, x, SheetY(), size);
    Drawn drawn;
    drawn.x0 = x;
    drawn.x1 = std::min(x + image.Across() * size.width, target.across);
    drawn.y0 = SheetY();
    drawn.y1 = SheetY() + image.Down() * size.height;
    drawn.byte = command_;
    if (data) drawn.image = std::make_shared<const ImageData>(*data);
    drawn.dot = size;
    Record(std::move(drawn));
    Printed(image.Down() * size.height);
    // Moves last, because the stamp and the record above both read SheetY() as the block's top. 24
    // rows at height 2 move it by 48.
    SheetY() += image.Down() * size.height;
}

// Prints straight from the command's data in bands of RasterChunkRows rows, so a tall raster never
// needs one mask for its whole height.
void EscPosState::PrintRaster(std::string_view data, std::uint64_t offset, std::int32_t widthDots, std::int64_t rows,
                 DotSize size) {
    BeforeBlock();
    const std::int64_t perRow = (std::int64_t(widthDots) + 7) / 8;
    // Must come before the division below, which a width of 0 would turn into a division by zero.
    if (perRow == 0 || rows == 0) return;
    rows = std::min(rows, (std::int64_t(data.size()) + perRow - 1) / perRow);
    const std::int64_t area = AreaWidth();
    const std::int64_t x =
        AreaLeft() + JustifiedShift(settings_.justification, area, std::int64_t(widthDots) * size.width);
    RowTarget target = SheetTarget();
    target.across = std::min(target.across, AreaLeft() + area);
    // Image dots that fit between x and the right edge, rounded up so that one cut by the edge is
    // still drawn: 5 printed dots at width 2 leave room for 3.
    const std::int64_t room = (target.across - x + size.width - 1) / size.width;
    const Geometry geometry = RasterImageGeometry(widthDots);
    const std::int64_t y = SheetY();
    // Outside page mode each band first asks whether the rows from it to the end may be kept, and
    // the first refusal ends the drawing.
    for (std::int64_t top = 0; top < rows && room > 0 && (settings_.pageMode || MayKeep(y + top * size.height, y + rows * size.height));
         top += RasterChunkRows) {
        DotMask chunk(std::min<std::int64_t>(room, widthDots), std::min(RasterChunkRows, rows - top));
        // A band starts on a whole row, so its first byte is top * perRow. `rows` was capped by
        // the data above, which keeps that start inside it. The geometry keeps the full width even
        // if the chunk is narrower, since it sets how many bytes a row takes.
        PlaceGeometryDots(chunk, data.substr(std::size_t(top * perRow)), geometry);
        Stamp(chunk, 0, chunk.Down(), target, x, y + top * size.height, size);
    }
    if (!settings_.pageMode && room > 0 && !MayKeep(y, y + rows * size.height)) NoteLost(y, y + rows * size.height);
    Drawn drawn;
    drawn.x0 = x;
    drawn.x1 = std::min(x + std::int64_t(widthDots) * size.width, target.across);
    drawn.y0 = y;
    drawn.y1 = y + rows * size.height;
    drawn.image = std::make_shared<const ImageData>(ImageData{geometry, offset, data.size()});
    drawn.dot = size;
    Record(std::move(drawn));
    Printed(rows * size.height);
    // The paper advances by the full height even when some bands were not drawn, so what follows
    // lands in the same place either way.
    SheetY() += rows * size.height;
}

// Centres the text over the bars: 8 characters in 12-dot cells use 96 dots, so in 200 across they
// start at 52. Text wider than the bars starts at 0 and loses its right end.
DotMask EscPosState::HriLine(const std::string& text, std::int64_t across) const {
    const Font font = settings_.hriFont;
    const Glyph space = GlyphOfCodePoint(font, ' ');
    DotMask line(across, space.height);
    const std::int64_t used = std::int64_t(text.size()) * space.width;
    std::int64_t x = std::max<std::int64_t>((across - used) / 2, 0);
    // Read as unsigned so that bytes above 0x7F do not become negative code points.
    for (unsigned char c : text) {
        const Glyph glyph = GlyphOfCodePoint(font, c);
        // A character without a glyph leaves a blank cell, since x still advances. Bit 0 of a
        // glyph row is its leftmost dot.
        if (glyph.rows)
            for (int y = 0; y < glyph.height; ++y)
                for (int k = 0; k < glyph.width; ++k)
                    if (glyph.rows[y] >> k & 1 && x + k < across) SetBit(line.Row(y), x + k);
        x += space.width;
    }
    return line;
}

// Builds bars and text into one mask, so that justification and clipping treat them as a single
// block.
void EscPosState::Barcode(int system, std::string_view data) {
    BeforeBlock();
    const std::optional<Symbol> symbol = BarcodeSymbol(system, data);
    if (!symbol) return;
    const int module = settings_.barModule;
    const std::int64_t across = symbol->modules.Across() * module;
    // A symbol too wide for the area is left out whole rather than clipped.
    if (across > AreaWidth()) return;
    const bool above = settings_.hri == 1 || settings_.hri == 3, below = settings_.hri == 2 || settings_.hri == 3;
    const DotMask text = HriLine(symbol->text, across);
    const std::int64_t bars = settings_.barHeight;
    DotMask block(across, bars + (above ? text.Down() : 0) + (below ? text.Down() : 0));
    std::int64_t y = 0;
    if (above) {
        Stamp(text, 0, text.Down(), MaskTarget(block), 0, 0, {1, 1});
        y += text.Down();
    }
    // The symbol is a single row of modules, stretched to the bar height: 95 modules at 3 dots
    // each fill 285 dots across.
    Stamp(symbol->modules, 0, 1, MaskTarget(block), 0, y, {module, int(bars)});
    if (below) Stamp(text, 0, text.Down(), MaskTarget(block), 0, y + bars, {1, 1});
    PrintBlock(block, {1, 1});
}

// The stored data stays in the settings, so printing again repeats the same symbol.
void EscPosState::PrintQr() {
    BeforeBlock();
    if (const auto symbol = QrSymbol(settings_.qrData, settings_.qrModel, settings_.qrError))
        PrintBlock(symbol->modules, {settings_.qrModule, settings_.qrModule});
}

// A module is `pdfModule` dots wide and that times `pdfRowHeight` tall: 3 and 3 give 3 by 9 dots.
void EscPosState::PrintPdf417() {
    BeforeBlock();
    if (const auto symbol = Pdf417Symbol(settings_.pdfData, settings_.pdfColumns, settings_.pdfRows,
                                         settings_.pdfError, settings_.pdfTruncated))
        PrintBlock(symbol->modules, {settings_.pdfModule, settings_.pdfModule * settings_.pdfRowHeight});
}

void EscPosState::Graphics(std::string_view body) {
    Reader in(body, 0);
    const int m = in.Param(), function = in.Param();
    if (m != '0' || body.size() < 2) return;
    switch (function) {
    case 112: {  // store the graphics buffer
        const int tone = in.Param(), bx = in.Param(), by = in.Param(), colour = in.Param();
        const int width = in.Param16(), rows = in.Param16();
        // The ten bytes are m, the function, tone, bx, by, colour and two 16-bit sizes. Checking
        // them first also keeps substr(10) from throwing.
        if (body.size() < 10 || tone != '0' || colour != '1' || bx < 1 || bx > 2 || by < 1 || by > 2) return;
        const std::string_view data = body.substr(10);
        settings_.graphics = StoredRaster{std::string(data), Offset(data), width, rows, {bx, by}};
        return;
    }
    case 50:
    case 2: {  // print it; printing empties the store
        const StoredRaster raster = std::exchange(settings_.graphics, StoredRaster{});
        PrintRaster(raster.data, raster.offset, raster.width, raster.rows, raster.size);
        return;
    }
    case 67:
    case 83: {  // a raster under a key: a kc1 kc2 b xL xH yL yH c d...
        const int a = in.Param(), k1 = in.Param(), k2 = in.Param();
        in.Param();
        const int width = in.Param16(), rows = in.Param16();
        in.Param();  // the first colour's number; its data follows
        // Rows are padded to whole bytes: 100 dots by 50 rows take 13 * 50 = 650 bytes. Data for
        // further colours is left unread.
        const std::string_view data = in.Take(std::uint64_t((width + 7) / 8) * std::uint64_t(rows));
        if (a != 48) return;
        auto& store = function == 67 ? nvGraphics_ : downloadGraphics_;
        // `held` is the byte count of the store chosen above; the two must change together.
        std::uint64_t& held = function == 67 ? nvGraphicsBytes_ : downloadGraphicsBytes_;
        Image image = RasterOf(data, Offset(data), width, rows);
        const auto old = store.find({k1, k2});
        // The image being replaced is taken off first, so a reused key is not counted twice: 1000
        // held, less an old 400, plus a new 600, makes 1200.
        const std::uint64_t after = held - (old == store.end() ? 0 : HeldBytes(old->second)) + HeldBytes(image);
        // A refusal changes neither the store nor its count, so an older image under the key
        // survives.
        if (after > MaxStoreBytes) {
            ++refused_;
            Notice("printer: refused the graphics of GS ( L / GS 8 L at byte " + std::to_string(command_) +
                   ": the store would hold " + std::to_string(after) + " bytes, more than its " +
                   std::to_string(MaxStoreBytes) + " (" + std::to_string(refused_) + " refused so far)");
            return;
        }
        held = after;
        store.insert_or_assign({k1, k2}, std::move(image));
        return;
    }
    case 69:
    case 85: {  // print by key: kc1 kc2 x y
        const int k1 = in.Param(), k2 = in.Param(), x = in.Param(), y = in.Param();
        const auto& store = function == 69 ? nvGraphics_ : downloadGraphics_;
        // An unknown key does nothing at all, not even end the line. Sizes outside 1 to 2 are
        // clamped: 0 prints as 1 and 5 as 2.
        if (const auto found = store.find({k1, k2}); found != store.end())
            PrintBlock(found->second.dots, {std::clamp(x, 1, 2), std::clamp(y, 1, 2)}, &found->second.data);
        return;
    }
    case 65:
        nvGraphics_.clear();
        nvGraphicsBytes_ = 0;
        return;
    case 81:
        downloadGraphics_.clear();
        downloadGraphicsBytes_ = 0;
        return;
    case 66:
    case 82: {
        const int k1 = in.Param(), k2 = in.Param();
        auto& store = function == 66 ? nvGraphics_ : downloadGraphics_;
        // The count is lowered before the erase, which ends the life of the image it is measured
        // from.
        if (const auto found = store.find({k1, k2}); found != store.end()) {
            (function == 66 ? nvGraphicsBytes_ : downloadGraphicsBytes_) -= HeldBytes(found->second);
            store.erase(found);
        }
        return;
    }
    default: return;
    }
}

// Code 49 sets up and prints QR codes, 48 PDF417. Values gather in the settings until function 81
// prints with them, and for most functions a value out of range keeps the earlier one.
void EscPosState::TwoDCode(std::string_view body) {
    Reader in(body, 0);
    const int code = in.Param(), function = in.Param();
    const int n1 = in.Param(), n2 = in.Param();
    Settings& s = settings_;
    if (code == 49) {
        switch (function) {
        case 65: s.qrModel = n1 >= 49 && n1 <= 51 ? n1 : s.qrModel; break;
        case 67: s.qrModule = n1 >= 1 && n1 <= 16 ? n1 : s.qrModule; break;
        case 69: s.qrError = n1 >= 48 && n1 <= 51 ? n1 : s.qrError; break;
        // The symbol's data follows three leading bytes; the min keeps substr from throwing on a
        // shorter body.
        case 80: s.qrData = std::string(body.substr(std::min<std::size_t>(3, body.size()))); break;
        case 81: PrintQr(); break;
        default: break;
        }
    } else if (code == 48) {
        switch (function) {
        case 65: s.pdfColumns = n1 <= 30 ? n1 : s.pdfColumns; break;
        // 0 is accepted as well as 3 to 90; 1 and 2 change nothing.
        case 66: s.pdfRows = n1 == 0 || (n1 >= 3 && n1 <= 90) ? n1 : s.pdfRows; break;
        case 67: s.pdfModule = n1 >= 2 && n1 <= 8 ? n1 : s.pdfModule; break;
        case 68: s.pdfRowHeight = n1 >= 2 && n1 <= 8 ? n1 : s.pdfRowHeight; break;
        // Digits '0' to '8' become levels 0 to 8, so 53 gives 5. Other input sets -1 rather than
        // keeping the old level.
        case 69: s.pdfError = n1 == 48 && n2 >= 48 && n2 <= 56 ? n2 - 48 : -1; break;
        case 70: s.pdfTruncated = Bool(n1); break;
        case 80: s.pdfData = std::string(body.substr(std::min<std::size_t>(3, body.size()))); break;
        case 81: PrintPdf417(); break;
        default: break;
        }
    }
}
