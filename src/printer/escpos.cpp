// The printer: a small interpreter over the stream. Everything works on rows
// of bits (DotMask). A line is composed on a canvas as tall as the tallest
// character, every item standing on its bottom row, and stamped onto the
// sheet (the roll, or the page of page mode) when it prints. Images are
// placed through the geometry's own placement (PlaceGeometryDots) in the
// geometry of their data (escpos_images.h).
//
// Commands are read whole before they act: a command cut by the end of what
// has arrived leaves the reader where it started, to be read again when
// more bytes come, unless the stream has ended.
#include "printer/escpos.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "display/painter.h"
#include "display/pixel_buffer.h"
#include "display/placement.h"
#include "printer/codes.h"
#include "printer/escpos_images.h"
#include "printer/font.h"

// Rows of bits are read and written as little-endian 64-bit words.
static_assert(std::endian::native == std::endian::little);

using namespace escpos;

namespace {

constexpr int DefaultSpacing = 30;
constexpr int MaxSize = 8;                  // GS ! width and height
constexpr std::int64_t CanvasRows = 24 * MaxSize;  // the tallest character
constexpr std::int64_t RasterChunkRows = 64;
constexpr std::int64_t PaperChunkRows = 256;  // the roll is kept in chunks of this many rows  // a tall raster is placed this many rows at a time
constexpr std::int64_t DefaultPageHeight = 1662;  // page mode's area without ESC W
constexpr std::int64_t MaxPageHeight = 1 << 14;   // ESC W's area is clamped to it, with a notice

// What the printer holds, as a real printer's buffers bound it. A command
// declaring more data than it holds is refused (its header skipped, the
// bytes after it read as commands again) instead of waiting for data that
// would swallow every later job.
constexpr std::uint64_t MaxCommandData = std::uint64_t(1) << 22;  // 4 MiB: an image's or GS 8 L's data
constexpr std::uint64_t MaxStoreBytes = std::uint64_t(1) << 22;   // the dots each image store holds
constexpr std::size_t MaxTabStops = 32;                            // ESC D n1 .. nk NUL
constexpr std::size_t MaxBarcodeText = 255;                        // GS k m d1 .. dk NUL
constexpr std::size_t MaxNoticesHeld = 64;
constexpr std::size_t MaxDrawnKept = std::size_t(1) << 19;         // what drew what: about 46 MB                         // told ones beyond it are only counted

// ------------------------------------------------------------ bit rows

std::uint64_t LoadWord(const std::uint8_t* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}

void OrWord(std::uint8_t* at, std::uint64_t bits) {
    const std::uint64_t word = LoadWord(at) | bits;
    std::memcpy(at, &word, 8);
}

void SetBit(std::uint8_t* row, std::int64_t x) { row[x / 8] |= std::uint8_t(1u << (x % 8)); }
bool BitAt(const std::uint8_t* row, std::int64_t x) { return (row[x / 8] >> (x % 8) & 1) != 0; }

// ORs `count` bits of a row padded to whole words into `row` (`across`
// dots wide, padded likewise) from dot x on; bits past `across` are dropped.
void OrBits(std::uint8_t* row, std::int64_t across, std::int64_t x, const std::uint8_t* bits, std::int64_t count) {
    count = std::min(count, across - x);
    for (std::int64_t i = 0; i < count; i += 64) {
        const std::int64_t n = std::min<std::int64_t>(64, count - i);
        std::uint64_t word = LoadWord(bits + i / 8);
        if (n < 64) word &= (1ull << n) - 1;
        if (word == 0) continue;
        const std::int64_t at = x + i;
        const int shift = int(at % 64);
        std::uint8_t* target = row + (at / 64) * 8;
        OrWord(target, word << shift);
        if (shift + n > 64) OrWord(target + 8, word >> (64 - shift));
    }
}

// Every bit twice: byte b becomes the 16 bits of Doubled[b].
constexpr std::array<std::uint16_t, 256> Doubled = [] {
    std::array<std::uint16_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k)
            if (b >> k & 1) table[std::size_t(b)] |= std::uint16_t(3u << (2 * k));
    return table;
}();

// A row with every dot `times` dots wide, into `wide` (padded to words).
void WidenRow(const std::uint8_t* bits, std::size_t stride, std::int64_t across, int times, std::vector<std::uint8_t>& wide) {
    wide.assign(((std::size_t(across) * std::size_t(times) + 63) / 64 + 1) * 8, 0);
    if (times == 2) {
        for (std::size_t b = 0; b < std::min(stride, std::size_t(across + 7) / 8); ++b) {
            const std::uint16_t pair = Doubled[bits[b]];
            wide[2 * b] = std::uint8_t(pair);
            wide[2 * b + 1] = std::uint8_t(pair >> 8);
        }
        return;
    }
    for (std::int64_t x = 0; x < across; ++x)
        if (BitAt(bits, x))
            for (int k = 0; k < times; ++k) SetBit(wide.data(), x * times + k);
}

// Where stamped rows go: a row of the target, or nothing where it is cut.
struct RowTarget {
    std::int64_t across;
    std::uint8_t* (*row)(void* context, std::int64_t y);
    void* context;
};

RowTarget MaskTarget(DotMask& mask) {
    return {mask.Across(),
            [](void* m, std::int64_t y) -> std::uint8_t* {
                DotMask& target = *static_cast<DotMask*>(m);
                return y >= 0 && y < target.Down() ? target.Row(y) : nullptr;
            },
            &mask};
}

// ORs rows first .. first + rows - 1 of `source` into the target at (x, y),
// each dot size.width x size.height.
void Stamp(const DotMask& source, std::int64_t first, std::int64_t rows, RowTarget target, std::int64_t x,
           std::int64_t y, DotSize size) {
    if (x < 0) return;
    const std::int64_t across = std::min(source.Across(), (target.across - x + size.width - 1) / size.width);
    if (across <= 0) return;
    std::vector<std::uint8_t> wide;
    for (std::int64_t r = 0; r < rows; ++r) {
        const std::uint8_t* bits = source.Row(first + r);
        if (size.width > 1) {
            WidenRow(bits, source.Stride(), across, size.width, wide);
            bits = wide.data();
        }
        for (int k = 0; k < size.height; ++k)
            if (std::uint8_t* row = target.row(target.context, y + r * size.height + k))
                OrBits(row, target.across, x, bits, across * size.width);
    }
}

// Rows of the mask moved right by `shift` and turned by 180 degrees within
// `across` dots.
DotMask Turned(const DotMask& mask, std::int64_t first, std::int64_t rows, std::int64_t across, std::int64_t shift) {
    DotMask turned(across, rows);
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t x = 0; x + shift < across && x < mask.Across(); ++x)
            if (BitAt(mask.Row(first + r), x)) SetBit(turned.Row(rows - 1 - r), across - 1 - x - shift);
    return turned;
}

void ClearRows(DotMask& mask, std::int64_t first, std::int64_t rows) {
    if (rows > 0) std::fill_n(mask.Row(first), mask.Stride() * std::size_t(rows), std::uint8_t(0));
}

// --------------------------------------------------------------- reader

// Reads one command's bytes. Past the end it gives zeros and fewer bytes,
// and remembers that the command was cut.
class Reader {
public:
    Reader(std::string_view bytes, std::size_t at) : bytes_(bytes), at_(at) {}
    bool AtEnd() const { return at_ >= bytes_.size(); }
    std::size_t At() const { return at_; }
    bool Cut() const { return cut_; }
    int Next() { return static_cast<unsigned char>(bytes_[at_++]); }
    // The byte k places ahead, or -1 past the end.
    int Peek(std::size_t k = 0) const {
        return at_ + k < bytes_.size() ? static_cast<unsigned char>(bytes_[at_ + k]) : -1;
    }
    std::string_view Take(std::uint64_t n) {
        const std::size_t left = bytes_.size() - at_;
        if (n > left) cut_ = true;
        const std::size_t count = std::size_t(std::min<std::uint64_t>(n, left));
        const std::string_view taken = bytes_.substr(at_, count);
        at_ += count;
        return taken;
    }
    void Skip(std::uint64_t n) { Take(n); }
    int Param() {
        if (AtEnd()) {
            cut_ = true;
            return 0;
        }
        return Next();
    }
    int Param16() {
        const int low = Param();
        return low | Param() << 8;
    }
    // Bytes up to a NUL (taken, not returned); cut when none comes. With
    // more than `limit` bytes and no NUL among them, nothing is taken and
    // false is returned: the command is longer than the printer takes.
    bool ToNul(std::size_t limit, std::string_view& text) {
        const std::string_view window = bytes_.substr(at_, limit + 1);
        if (window.size() == limit + 1 && window.find('\0') == std::string_view::npos) return false;
        text = ToNul();
        return true;
    }
    std::string_view ToNul() {
        const std::size_t end = bytes_.find('\0', at_);
        const std::string_view text = bytes_.substr(at_, end == std::string_view::npos ? std::string_view::npos : end - at_);
        at_ = end == std::string_view::npos ? bytes_.size() : end + 1;
        if (end == std::string_view::npos) cut_ = true;
        return text;
    }

private:
    std::string_view bytes_;
    std::size_t at_;
    bool cut_ = false;
};

// ------------------------------------------------- commands skipped by length

// Parameter bytes after the command byte of the fixed-length commands that
// draw nothing here.
struct FixedCommand {
    char introducer;
    char command;
    int parameters;
};
constexpr FixedCommand FixedCommands[] = {
    {ESC, '%', 1}, {ESC, '<', 0}, {ESC, '=', 1}, {ESC, '?', 1}, {ESC, 'U', 1}, {ESC, 'c', 2}, {ESC, 'e', 1},
    {ESC, 'p', 3}, {ESC, 'r', 1}, {ESC, 'u', 1}, {ESC, 'v', 0},
    {GS, ':', 0},  {GS, 'I', 1},  {GS, 'P', 2},  {GS, 'T', 1},  {GS, '^', 3},  {GS, 'a', 1},  {GS, 'b', 1},
    {GS, 'c', 0},  {GS, 'g', 4},  {GS, 'j', 1},  {GS, 'r', 1},
    {FS, '!', 1},  {FS, '&', 0},  {FS, '-', 1},  {FS, '.', 0},  {FS, '2', 74}, {FS, 'C', 1},  {FS, 'S', 2},
    {FS, 'W', 1},
};

std::optional<int> FixedParameters(int introducer, int command) {
    for (const FixedCommand& entry : FixedCommands)
        if (entry.introducer == char(introducer) && static_cast<unsigned char>(entry.command) == command)
            return entry.parameters;
    return std::nullopt;
}

// The variable-length commands that draw nothing.
void SkipVariable(Reader& in, int introducer, int command) {
    if (command == '(') {  // ESC ( x, GS ( x, FS ( x: pL pH and that many bytes
        in.Skip(1);
        in.Skip(std::uint64_t(in.Param16()));
    } else if (introducer == GS && command == '8') {  // GS 8 x: four length bytes
        in.Skip(1);
        const std::uint64_t low = std::uint64_t(in.Param16());
        in.Skip(low | std::uint64_t(in.Param16()) << 16);
    } else if (introducer == ESC && command == '&') {  // user-defined characters
        const int y = in.Param(), first = in.Param(), last = in.Param();
        for (int c = first; c <= last && !in.Cut(); ++c) in.Skip(std::uint64_t(y) * std::uint64_t(in.Param()));
    }
}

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
std::uint64_t HeldBytes(const Image& image) { return image.dots.Stride() * std::uint64_t(image.dots.Down()); }

// FS q / GS * data: `columns` columns of `bytesPerColumn` bytes, the first
// byte on top, most significant bit on top. An image cut short by the end
// of the stream keeps the columns its data reaches, so a declared size
// never allocates more than its data.
Image ColumnImage(std::string_view data, std::uint64_t offset, std::int32_t columns, std::int32_t bytesPerColumn) {
    if (bytesPerColumn <= 0) return {};
    const std::int64_t present = (std::int64_t(data.size()) + bytesPerColumn - 1) / bytesPerColumn;
    const std::int64_t rows = std::min<std::int64_t>(std::int64_t(bytesPerColumn) * 8, std::int64_t(data.size()) * 8);
    Geometry g;
    g.layout = Layout::Vertical;
    g.exact = false;
    g.width = columns;
    g.height = bytesPerColumn * 8;
    g.bits = BitOrder::MsbFirst;
    g.scale = 1;
    Image image{DotMask(std::min<std::int64_t>(columns, present), rows), {g, offset, data.size()}};
    if (image.dots.Across() > 0 && image.dots.Down() > 0) PlaceGeometryDots(image.dots, data, g);
    return image;
}

Image RasterOf(std::string_view data, std::uint64_t offset, std::int32_t widthDots, std::int64_t rows) {
    const std::int64_t perRow = (std::int64_t(widthDots) + 7) / 8;
    if (perRow > 0) rows = std::min(rows, (std::int64_t(data.size()) + perRow - 1) / perRow);
    Image image{DotMask(widthDots, rows), {RasterImageGeometry(widthDots), offset, data.size()}};
    if (image.dots.Across() > 0 && image.dots.Down() > 0)
        PlaceGeometryDots(image.dots, data, image.data.geometry);
    return image;
}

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
DotSize SizeOfMode(int m) { return RasterDotSize(m).value_or(DotSize{1, 1}); }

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

int Bool(int n) { return n & 1; }

}  // namespace

// ------------------------------------------------------------- printer

struct EscPosPrinter::State {
    State(std::int32_t width, std::int64_t rowsKept)
        : width_(std::max(width, 0)), rowsKept_(std::max<std::int64_t>(rowsKept, 0)),
          chunksKept_((rowsKept_ + PaperChunkRows - 1) / PaperChunkRows),
          canvas_(width_, CanvasRows), page_(0, 0) {
        Initialise();
    }

    // ------------------------------------------------------------ feeding

    void Feed(std::string_view bytes) {
        stream_.append(bytes);
        Run();
    }

    void EndOfStream() {
        ended_ = true;
        Run();
    }

    void Run() {
        while (at_ < stream_.size()) {
            Reader in(stream_, at_);
            Command(in);
            if (in.Cut() && !ended_) return;  // waits for the rest
            at_ = in.At();
        }
    }

    // A command's side effects wait until it is whole (or the stream ends).
    bool Whole(const Reader& in) const { return !in.Cut() || ended_; }

    // ------------------------------------------------------------ notices

    // Something the printer did on its own that the user should hear of.
    void Notice(std::string text) {
        if (notices_.size() < MaxNoticesHeld) notices_.push_back(std::move(text));
        else ++noticesDropped_;
    }

    std::vector<std::string> TakeNotices() {
        std::vector<std::string> taken = std::exchange(notices_, {});
        if (const std::uint64_t dropped = std::exchange(noticesDropped_, 0))
            taken.push_back("and " + std::to_string(dropped) + " more notices like these");
        return taken;
    }

    // A command declaring more than the printer holds: the header read so
    // far is skipped (the reader stays after it) and the rest is read as
    // commands again.
    void Refuse(const Reader& in, const char* name, const std::string& why) {
        ++refused_;
        Notice("printer: refused " + std::string(name) + " at byte " + std::to_string(command_) + ": " + why +
               "; its " + std::to_string(in.At() - command_) + " header bytes skipped (" + std::to_string(refused_) +
               " refused so far)");
    }
    static std::string Declares(std::uint64_t bytes, std::uint64_t most) {
        return "it declares " + std::to_string(bytes) + " bytes of data, more than the " + std::to_string(most) +
               " the printer holds";
    }

    // ------------------------------------------------------------ the roll

    std::int64_t Height() const {
        const std::int64_t line = lineInked_ && !settings_.pageMode ? y_ + lineHeight_ : 0;
        return std::max({y_, bottom_, line});
    }

    DotMask Rows(std::int64_t top, std::int64_t count) const {
        DotMask rows(width_, std::max<std::int64_t>(count, 0));
        for (std::int64_t r = 0; r < rows.Down(); ++r)
            if (const std::uint8_t* row = PaperRow(top + r)) std::memcpy(rows.Row(r), row, rows.Stride());
        if (lineInked_ && !settings_.pageMode) {
            RowTarget target = MaskTarget(rows);
            target.row = [](void* m, std::int64_t y) -> std::uint8_t* {
                auto& [mask, offset] = *static_cast<std::pair<DotMask*, std::int64_t>*>(m);
                y -= offset;
                return y >= 0 && y < mask->Down() ? mask->Row(y) : nullptr;
            };
            std::pair<DotMask*, std::int64_t> context{&rows, top};
            target.context = &context;
            StampLine(target, y_);
        }
        return rows;
    }

    // The paper's chunks wholly above `row` go; the rows kept are counted
    // again from there.
    void Forget(std::int64_t row) {
        if (row <= base_) return;
        base_ = row;
        lastMask_ = nullptr;
        while (!paper_.empty() && (paper_.begin()->first + 1) * PaperChunkRows <= row) paper_.erase(paper_.begin());
        if (row >= lostTo_) lostFrom_ = INT64_MAX, lostTo_ = INT64_MIN;
        else lostFrom_ = std::max(lostFrom_, row);
        while (!drawn_.empty() && drawn_.front().y1 <= row) drawn_.pop_front();
    }

    // Row y of the paper kept, or nothing (blank, or let go of).
    const std::uint8_t* PaperRow(std::int64_t y) const {
        if (y < base_) return nullptr;
        const auto found = paper_.find(y / PaperChunkRows);
        return found == paper_.end() ? nullptr : found->second.Row(y - found->first * PaperChunkRows);
    }

    void NoteLost(std::int64_t y0, std::int64_t y1) {
        lostFrom_ = std::min(lostFrom_, y0);
        lostTo_ = std::max(lostTo_, y1);
    }

    // Whether dots on rows y0 .. y1 - 1 may still be kept: there is room
    // for a chunk, or one of theirs is there.
    bool MayKeep(std::int64_t y0, std::int64_t y1) const {
        if (y1 <= base_) return false;
        if (std::int64_t(paper_.size()) < chunksKept_) return true;
        const auto at = paper_.lower_bound(std::max(y0, base_) / PaperChunkRows);
        return at != paper_.end() && at->first <= (y1 - 1) / PaperChunkRows;
    }

    // ------------------------------------------------------------ what drew a dot

    // What drew dot (x, y) of the roll: the newest image whose bit there is
    // set, else the one character or command drawn there. Where several
    // were drawn over each other and no image's bit decides, it is not
    // known which of them drew the dot.
    EscPosDotSource DotSource(std::int64_t x, std::int64_t y) const {
        using Kind = EscPosDotSource::Kind;
        if (x < 0 || x >= width_ || y < base_ || !Rows(y, 1).At(x, 0)) return {};
        std::vector<Drawn> covering;
        // Everything put on the roll before a line lies above that line's
        // top: only the last group put there at or above row y can cover it.
        auto end = std::upper_bound(drawn_.begin(), drawn_.end(), y,
                                    [](std::int64_t row, const Drawn& drawn) { return row < drawn.floor; });
        for (const std::int64_t floor = end == drawn_.begin() ? 0 : std::prev(end)->floor;
             end != drawn_.begin() && std::prev(end)->floor == floor;)
            if (const Drawn& drawn = *--end; drawn.Covers(x, y)) covering.push_back(drawn);
        // The line not yet printed, where it shows.
        if (lineInked_ && !settings_.pageMode)
            for (const Drawn& drawn : lineItems_)
                if (const Drawn placed = PlaceLineItem(drawn, y_, width_); placed.Covers(x, y))
                    covering.insert(covering.begin(), placed);
        std::vector<const Drawn*> bytes;
        for (const Drawn& drawn : covering) {
            if (!drawn.named) return {Kind::Unknown, 0, 0};
            if (!drawn.image) {
                bytes.push_back(&drawn);
                continue;
            }
            const auto [u, v] = drawn.Own(x, y);
            const ImageData& data = *drawn.image;
            const std::optional<BitPlace> place = BitOfDot(data.geometry, u / drawn.dot.width, v / drawn.dot.height);
            if (!place || place->byte >= data.length) continue;
            const std::uint64_t at = data.offset + place->byte;
            if (static_cast<unsigned char>(stream_[at]) >> place->bit & 1) return {Kind::Bit, at, place->bit};
        }
        if (bytes.size() != 1) return {Kind::Unknown, 0, 0};
        const Drawn& drawn = *bytes.front();
        const std::int64_t cell = drawn.advance > 0 ? drawn.Own(x, y).first / drawn.advance : 0;
        return {Kind::Byte, drawn.byte + std::uint64_t(cell), 0};
    }

    EscPosReceipt OpenReceipt() const { return {receiptTop_, Height(), receiptFrom_, stream_.size()}; }

    // ------------------------------------------------------------ settings

    void Initialise() {
        const bool leavingPage = settings_.pageMode;
        settings_ = Settings{};
        settings_.areaWidth = width_;
        settings_.areaDx = width_;
        if (leavingPage) {
            page_ = developed_ = DotMask(0, 0);
            pageItems_.clear();
            developedItems_.clear();
        }
        ClearLine();
    }

    std::int64_t AreaLeft() const {
        if (settings_.pageMode) return 0;
        return std::min<std::int64_t>(settings_.margin, width_);
    }
    std::int64_t AreaWidth() const {
        if (settings_.pageMode) return PageAcross();
        return std::min<std::int64_t>(settings_.areaWidth, width_ - AreaLeft());
    }

    // Free room before an item `used` dots wide, by the justification.
    std::int64_t JustifiedShift(int justification, std::int64_t area, std::int64_t used) const {
        const std::int64_t free = std::max<std::int64_t>(area - used, 0);
        return justification == 1 ? free / 2 : justification == 2 ? free : 0;
    }

    // ------------------------------------------------------------ sheets

    // The roll: rows are added as dots reach them, up to the rows kept.
    RowTarget RollTarget() {
        return {width_,
                [](void* self, std::int64_t y) -> std::uint8_t* {
                    State& state = *static_cast<State*>(self);
                    if (y < state.base_) return nullptr;
                    const std::int64_t chunk = y / PaperChunkRows;
                    // Dots come row after row, or column after column of a turned
                    // page: the chunk of the last one is most often the next one's.
                    if (chunk == state.lastChunk_ && state.lastMask_)
                        return state.lastMask_->Row(y - chunk * PaperChunkRows);
                    auto found = state.paper_.find(chunk);
                    if (found == state.paper_.end()) {
                        if (std::int64_t(state.paper_.size()) >= state.chunksKept_) {
                            state.NoteLost(y, y + 1);
                            return nullptr;
                        }
                        found = state.paper_.emplace(chunk, DotMask(state.width_, PaperChunkRows)).first;
                    }
                    state.lastChunk_ = chunk;
                    state.lastMask_ = &found->second;
                    return found->second.Row(y - chunk * PaperChunkRows);
                },
                this};
    }

    // Where lines and images print: the roll at y_, or the page at its
    // vertical position.
    RowTarget SheetTarget() { return settings_.pageMode ? PageTarget() : RollTarget(); }

    // The page, noting the rows drawn on, so that printing it looks at
    // those rows only.
    RowTarget PageTarget() {
        PageCanvas();
        return {page_.Across(),
                [](void* self, std::int64_t y) -> std::uint8_t* {
                    State& state = *static_cast<State*>(self);
                    if (y < 0 || y >= state.page_.Down()) return nullptr;
                    state.pageInkTop_ = std::min(state.pageInkTop_, y);
                    state.pageInkEnd_ = std::max(state.pageInkEnd_, y + 1);
                    return state.page_.Row(y);
                },
                this};
    }
    std::int64_t& SheetY() { return settings_.pageMode ? pageY_ : y_; }

    // After something `rows` tall printed at the sheet's position.
    void Printed(std::int64_t rows) {
        if (!settings_.pageMode) bottom_ = std::max(bottom_, y_ + rows);
    }

    std::int64_t SheetAcross() const { return settings_.pageMode ? PageAcross() : width_; }

    // What was just drawn on the sheet, and what drew it.
    void Record(Drawn drawn) {
        if (drawn.x0 >= drawn.x1 || drawn.y0 >= drawn.y1) return;
        if (settings_.pageMode) return pageItems_.push_back(std::move(drawn));
        if (!MayKeep(drawn.y0, drawn.y1)) return;  // no dot of it is kept
        drawn.floor = y_;
        KeepDrawn(std::move(drawn));
    }

    // What drew what on the roll, up to MaxDrawnKept things; past it they
    // become one thing that names no byte (its dots say "byte not known"),
    // grown to cover them all, until rows are let go of.
    void KeepDrawn(Drawn drawn) {
        if (drawn_.size() < MaxDrawnKept) return drawn_.push_back(std::move(drawn));
        if (!drawn_.back().named) {
            Drawn& all = drawn_.back();
            all.x0 = std::min(all.x0, drawn.x0);
            all.x1 = std::max(all.x1, drawn.x1);
            all.y0 = std::min(all.y0, drawn.y0);
            all.y1 = std::max(all.y1, drawn.y1);
            return;
        }
        Drawn all;
        all.x0 = drawn.x0, all.x1 = drawn.x1, all.y0 = drawn.y0, all.y1 = drawn.y1;
        all.floor = drawn.floor;
        all.named = false;
        drawn_.push_back(std::move(all));
    }

    // An image's data, from the stream.
    std::shared_ptr<const ImageData> DataOf(const Geometry& geometry, std::string_view data) const {
        return std::make_shared<const ImageData>(ImageData{geometry, Offset(data), data.size()});
    }
    std::uint64_t Offset(std::string_view part) const { return std::uint64_t(part.data() - stream_.data()); }

    // ------------------------------------------------------------ line

    void ClearLine() {
        if (lineHeight_ > 0) ClearRows(canvas_, CanvasRows - lineHeight_, lineHeight_);
        lineStarted_ = lineInked_ = false;
        lineX_ = lineHeight_ = 0;
        lineItems_.clear();
    }

    // The line takes the printable area, the justification and upside-down
    // as they are when its first item comes.
    void StartLine() {
        if (lineStarted_) return;
        lineStarted_ = true;
        lineLeft_ = AreaLeft();
        lineAcross_ = std::min<std::int64_t>(AreaWidth(), canvas_.Across());
        lineJustification_ = settings_.justification;
        lineUpsideDown_ = settings_.upsideDown;
    }

    std::int64_t LineShift() const {
        return JustifiedShift(lineJustification_, lineAcross_, std::min(lineX_, lineAcross_));
    }

    // Where a thing drawn on the line lies once the line is stamped onto a
    // sheet `across` dots wide with its top at y (as StampLine places it).
    Drawn PlaceLineItem(const Drawn& drawn, std::int64_t y, std::int64_t across) const {
        const std::int64_t shift = LineShift(), right = std::min(across, lineLeft_ + lineAcross_);
        const Placement placement = lineUpsideDown_
                                        ? Placement{2, lineLeft_ - shift, y, lineAcross_, CanvasRows}
                                        : Placement{0, lineLeft_ + shift, y - (CanvasRows - lineHeight_), 0, 0};
        return placement.Place(drawn, lineLeft_, right);
    }

    // The line's dots onto a sheet with its top at y.
    void StampLine(RowTarget target, std::int64_t y) const {
        const std::int64_t shift = LineShift();
        target.across = std::min<std::int64_t>(target.across, lineLeft_ + lineAcross_);
        const std::int64_t first = CanvasRows - lineHeight_;
        if (lineUpsideDown_) {
            // The whole line turned: what was on its left ends on its right.
            const DotMask turned = Turned(canvas_, first, lineHeight_, lineAcross_, shift);
            Stamp(turned, 0, lineHeight_, target, lineLeft_, y, {1, 1});
            return;
        }
        Stamp(canvas_, first, lineHeight_, target, lineLeft_ + shift, y, {1, 1});
    }

    // Prints the line at the top of the current line, then feeds at least
    // by what it printed.
    void PrintLine(std::int64_t feed) {
        std::int64_t height = 0;
        if (lineInked_) {
            StampLine(SheetTarget(), SheetY());
            for (const Drawn& drawn : lineItems_) Record(PlaceLineItem(drawn, SheetY(), SheetAcross()));
            height = lineHeight_;
            Printed(height);
        }
        ClearLine();
        SheetY() += std::max(feed, height);
    }

    // An item `height` rows tall from dot x of the line: the line grows.
    void Ink(std::int64_t height) {
        lineInked_ = true;
        lineHeight_ = std::max(lineHeight_, std::min(height, CanvasRows));
    }

    // ------------------------------------------------------------ text

    // The character's cell at one dot a dot: glyph, turn, emphasis, reverse.
    DotMask Cell(std::uint8_t byte) const {
        const Glyph glyph = GlyphOf(settings_.font, settings_.codePage, settings_.internationalSet, byte);
        const int across = settings_.rotated ? glyph.height : glyph.width;
        const int down = settings_.rotated ? glyph.width : glyph.height;
        DotMask cell(across + settings_.rightSpacing, down);
        for (int y = 0; y < down; ++y) {
            std::uint32_t bits = 0;
            for (int x = 0; x < across; ++x) {
                // 90 degrees clockwise: the glyph's bottom row is the cell's left column.
                const bool on = settings_.rotated ? (glyph.rows[glyph.height - 1 - x] >> y & 1) != 0
                                                  : (glyph.rows[y] >> x & 1) != 0;
                if (on) bits |= 1u << x;
            }
            if (settings_.emphasis) bits |= bits << 1;  // struck twice, a dot apart
            bits &= (1u << across) - 1;
            std::memcpy(cell.Row(y), &bits, 4);
            if (settings_.reverse)  // the whole cell, its spacing too
                for (std::int64_t x = 0; x < cell.Across(); ++x) cell.Row(y)[x / 8] ^= std::uint8_t(1u << (x % 8));
        }
        return cell;
    }

    std::int64_t CellAdvance(const Glyph& glyph) const {
        return std::int64_t((settings_.rotated ? glyph.height : glyph.width) + settings_.rightSpacing) * settings_.width;
    }

    void Character(std::uint8_t byte) {
        const Glyph glyph = GlyphOf(settings_.font, settings_.codePage, settings_.internationalSet, byte);
        const std::int64_t advance = CellAdvance(glyph);
        if (lineStarted_ && lineX_ > 0 && lineX_ + advance > lineAcross_) PrintLine(settings_.spacing);
        StartLine();
        const DotMask cell = Cell(byte);
        const std::int64_t height = std::min(cell.Down() * settings_.height, CanvasRows);
        Ink(height);
        RowTarget line = MaskTarget(canvas_);
        line.across = lineAcross_;
        Stamp(cell, 0, cell.Down(), line, lineX_, CanvasRows - height, {settings_.width, settings_.height});
        // The underline is as thick at every size, under the whole cell.
        if (settings_.underline > 0 && !settings_.reverse)
            for (std::int64_t r = CanvasRows - settings_.underline; r < CanvasRows; ++r)
                for (std::int64_t x = lineX_; x < std::min(lineX_ + advance, lineAcross_); ++x)
                    SetBit(canvas_.Row(r), x);
        DrawnCharacter(advance, height);
        lineX_ += advance;
    }

    // The character's cell on the line, drawn by its byte: the cell beside
    // the cell of the byte before it, of the same size, continues it.
    void DrawnCharacter(std::int64_t advance, std::int64_t height) {
        const std::int64_t right = std::min(lineX_ + advance, lineAcross_);
        if (!lineItems_.empty()) {
            Drawn& last = lineItems_.back();
            const std::int64_t cells = (last.x1 - last.x0) / advance;
            if (last.advance == advance && last.y0 == CanvasRows - height && last.x1 == lineX_ &&
                (last.x1 - last.x0) % advance == 0 && last.byte + std::uint64_t(cells) == command_ &&
                right == lineX_ + advance) {
                last.x1 = right;
                return;
            }
        }
        Drawn drawn;
        drawn.x0 = lineX_;
        drawn.x1 = right;
        drawn.y0 = CanvasRows - height;
        drawn.y1 = CanvasRows;
        drawn.byte = command_;
        drawn.advance = advance;
        lineItems_.push_back(drawn);
    }

    std::int64_t DefaultTab() const { return 8 * 12; }

    void Tab() {
        StartLine();
        std::int64_t next = -1;
        if (settings_.tabsSet) {
            for (std::int64_t stop : settings_.tabs)
                if (stop > lineX_) {
                    next = stop;
                    break;
                }
        } else {
            next = (lineX_ / DefaultTab() + 1) * DefaultTab();
        }
        if (next >= 0 && next <= lineAcross_) lineX_ = next;
    }

    // ESC D n1 ... nk NUL: stops in cells of the character as it is now.
    void SetTabs(std::string_view columns) {
        const Glyph glyph = GlyphOf(settings_.font, 0, 0, ' ');
        settings_.tabs.clear();
        settings_.tabsSet = true;
        for (char c : columns) {
            const std::int64_t stop = std::int64_t(static_cast<unsigned char>(c)) * CellAdvance(glyph);
            if (!settings_.tabs.empty() && stop <= settings_.tabs.back()) break;
            settings_.tabs.push_back(stop);
        }
    }

    // ESC * m nL nH d...: a column image in the line, cut at its right end.
    void ColumnImageInLine(std::string_view data, const ColumnMode& mode, int columns) {
        StartLine();
        const std::int64_t height = mode.dotsPerColumn * mode.dot.height;
        Ink(height);
        const std::int64_t perColumn = mode.dotsPerColumn / 8;
        const std::int64_t present = (std::int64_t(data.size()) + perColumn - 1) / perColumn;
        const std::int64_t room = (lineAcross_ - lineX_ + mode.dot.width - 1) / mode.dot.width;
        DotMask image(std::min(present, room), mode.dotsPerColumn);
        const Geometry geometry = ColumnImageGeometry(mode, columns);
        if (image.Across() > 0) PlaceGeometryDots(image, data, geometry);
        RowTarget line = MaskTarget(canvas_);
        line.across = lineAcross_;
        Stamp(image, 0, image.Down(), line, lineX_, CanvasRows - height, mode.dot);
        Drawn drawn;
        drawn.x0 = lineX_;
        drawn.x1 = std::min(lineX_ + image.Across() * mode.dot.width, lineAcross_);
        drawn.y0 = CanvasRows - height;
        drawn.y1 = CanvasRows;
        drawn.image = DataOf(geometry, data);
        drawn.dot = mode.dot;
        lineItems_.push_back(std::move(drawn));
        lineX_ += std::int64_t(columns) * mode.dot.width;
    }

    // ------------------------------------------------------------ blocks

    // Something that prints at once from the top of the current line,
    // justified in the area: the line before it prints first.
    void BeforeBlock() {
        if (lineInked_) PrintLine(settings_.spacing);
        ClearLine();
    }

    // An image, or (no data) the dots of the command being read.
    void PrintBlock(const DotMask& image, DotSize size, const ImageData* data = nullptr) {
        BeforeBlock();
        if (image.Across() == 0 || image.Down() == 0) return;
        const std::int64_t area = AreaWidth();
        const std::int64_t x =
            AreaLeft() + JustifiedShift(settings_.justification, area, image.Across() * size.width);
        RowTarget target = SheetTarget();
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
        SheetY() += image.Down() * size.height;
    }

    // A raster placed a few rows at a time, so a tall one needs no mask of
    // its own size.
    void PrintRaster(std::string_view data, std::uint64_t offset, std::int32_t widthDots, std::int64_t rows,
                     DotSize size) {
        BeforeBlock();
        const std::int64_t perRow = (std::int64_t(widthDots) + 7) / 8;
        if (perRow == 0 || rows == 0) return;
        rows = std::min(rows, (std::int64_t(data.size()) + perRow - 1) / perRow);
        const std::int64_t area = AreaWidth();
        const std::int64_t x =
            AreaLeft() + JustifiedShift(settings_.justification, area, std::int64_t(widthDots) * size.width);
        RowTarget target = SheetTarget();
        target.across = std::min(target.across, AreaLeft() + area);
        const std::int64_t room = (target.across - x + size.width - 1) / size.width;
        const Geometry geometry = RasterImageGeometry(widthDots);
        const std::int64_t y = SheetY();
        for (std::int64_t top = 0; top < rows && room > 0 && (settings_.pageMode || MayKeep(y + top * size.height, y + rows * size.height));
             top += RasterChunkRows) {
            DotMask chunk(std::min<std::int64_t>(room, widthDots), std::min(RasterChunkRows, rows - top));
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
        SheetY() += rows * size.height;
    }

    // A line of HRI text centred over `across` dots, in the plain font.
    DotMask HriLine(const std::string& text, std::int64_t across) const {
        const Font font = settings_.hriFont;
        const Glyph space = GlyphOfCodePoint(font, ' ');
        DotMask line(across, space.height);
        const std::int64_t used = std::int64_t(text.size()) * space.width;
        std::int64_t x = std::max<std::int64_t>((across - used) / 2, 0);
        for (unsigned char c : text) {
            const Glyph glyph = GlyphOfCodePoint(font, c);
            if (glyph.rows)
                for (int y = 0; y < glyph.height; ++y)
                    for (int k = 0; k < glyph.width; ++k)
                        if (glyph.rows[y] >> k & 1 && x + k < across) SetBit(line.Row(y), x + k);
            x += space.width;
        }
        return line;
    }

    // GS k: bars GS w dots a module and GS h tall, HRI above and/or below.
    // A barcode wider than the area is not printed, as on the printer.
    void Barcode(int system, std::string_view data) {
        BeforeBlock();
        const std::optional<Symbol> symbol = BarcodeSymbol(system, data);
        if (!symbol) return;
        const int module = settings_.barModule;
        const std::int64_t across = symbol->modules.Across() * module;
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
        Stamp(symbol->modules, 0, 1, MaskTarget(block), 0, y, {module, int(bars)});
        if (below) Stamp(text, 0, text.Down(), MaskTarget(block), 0, y + bars, {1, 1});
        PrintBlock(block, {1, 1});
    }

    void PrintQr() {
        BeforeBlock();
        if (const auto symbol = QrSymbol(settings_.qrData, settings_.qrModel, settings_.qrError))
            PrintBlock(symbol->modules, {settings_.qrModule, settings_.qrModule});
    }

    void PrintPdf417() {
        BeforeBlock();
        if (const auto symbol = Pdf417Symbol(settings_.pdfData, settings_.pdfColumns, settings_.pdfRows,
                                             settings_.pdfError, settings_.pdfTruncated))
            PrintBlock(symbol->modules, {settings_.pdfModule, settings_.pdfModule * settings_.pdfRowHeight});
    }

    // ------------------------------------------------------------ cuts

    // The receipt ends here: a dashed row across the roll (dotted for a
    // partial cut), its last row, and the next receipt starts below it.
    void Cut(bool partial, std::size_t end) {
        if (settings_.pageMode) return;
        PrintLine(0);
        RowTarget roll = RollTarget();
        if (std::uint8_t* row = roll.row(roll.context, y_))
            for (std::int64_t x = 0; x < width_; ++x)
                if (partial ? x % 8 < 2 : x % 16 < 10) SetBit(row, x);
        Drawn drawn;
        drawn.x1 = width_;
        drawn.y0 = y_;
        drawn.y1 = y_ + 1;
        drawn.byte = command_;
        Record(std::move(drawn));
        y_ += 1;
        bottom_ = std::max(bottom_, y_);
        cuts_.push_back({receiptTop_, y_, receiptFrom_, end});
        receiptTop_ = y_;
        receiptFrom_ = end;
    }

    // ------------------------------------------------------------ page mode

    std::int64_t PageAcross() const {
        return settings_.direction % 2 ? settings_.areaDy : settings_.areaDx;
    }
    std::int64_t PageDown() const {
        return settings_.direction % 2 ? settings_.areaDx : settings_.areaDy;
    }

    // The area as the direction reads it: lines run across it.
    DotMask& PageCanvas() {
        if (page_.Across() != PageAcross() || page_.Down() != PageDown()) {
            page_ = DotMask(PageAcross(), PageDown());
            pageItems_.clear();
            pageInkTop_ = INT64_MAX;
            pageInkEnd_ = 0;
        }
        return page_;
    }

    // The area's dots turned from the direction onto the page, which holds
    // what every area and direction put there until it prints: a new area
    // or direction adds to the page, it does not clear it. Only the rows
    // drawn on are looked at, a word at a time: an area costs what was
    // drawn on it, not its whole size.
    void DevelopArea() {
        if (page_.Across() != PageAcross() || page_.Down() != PageDown()) return;  // nothing put in it
        const std::int64_t dx = settings_.areaDx, dy = settings_.areaDy, d = settings_.direction;
        if (developed_.Across() != width_) developed_ = DotMask(width_, 0);
        if (developed_.Down() < settings_.areaY + dy) developed_.Resize(settings_.areaY + dy);
        for (std::int64_t v = pageInkTop_; v < pageInkEnd_; ++v) {
            if (d == 0) {  // the area as it lies: whole rows of words
                if (settings_.areaX >= width_) break;
                OrBits(developed_.Row(settings_.areaY + v), width_, settings_.areaX, page_.Row(v), page_.Across());
                MarkDeveloped(settings_.areaY + v);
                continue;
            }
            // Turned: the set bits one by one, a word of them at a time (the
            // row's bits past its width are clear).
            for (std::int64_t w = 0; w < std::int64_t(page_.Stride() / 8); ++w)
                for (std::uint64_t bits = LoadWord(page_.Row(v) + w * 8); bits != 0; bits &= bits - 1) {
                    const std::int64_t u = w * 64 + std::countr_zero(bits);
                    // (u, v) in the direction's frame -> (x, y) in the area.
                    const std::int64_t x = d == 0 ? u : d == 2 ? dx - 1 - u : d == 1 ? v : dx - 1 - v;
                    const std::int64_t y = d == 0 ? v : d == 2 ? dy - 1 - v : d == 1 ? dy - 1 - u : u;
                    if (settings_.areaX + x >= width_) continue;
                    SetBit(developed_.Row(settings_.areaY + y), settings_.areaX + x);
                    MarkDeveloped(settings_.areaY + y);
                }
        }
        const Placement placement{int(d), settings_.areaX, settings_.areaY, PageAcross(), PageDown()};
        for (const Drawn& drawn : pageItems_) {
            Drawn placed = placement.Place(drawn, 0, width_);
            // Bounded as the roll's own record is: past it the page's dots
            // are still printed, only not named.
            if (placed.x0 < placed.x1 && developedItems_.size() < MaxDrawnKept)
                developedItems_.push_back(std::move(placed));
        }
        page_ = DotMask(0, 0);
        pageItems_.clear();
        pageInkTop_ = INT64_MAX;
        pageInkEnd_ = 0;
    }
    void MarkDeveloped(std::int64_t row) {
        developedInkTop_ = std::min(developedInkTop_, row);
        developedInkEnd_ = std::max(developedInkEnd_, row + 1);
    }

    // GS $, GS \ mid-line: the text so far stays where it was placed, and
    // the next goes on across from where it ended.
    void PlacePageLine() {
        if (!lineInked_) return;
        const std::int64_t y = pageY_, x = lineX_;
        PrintLine(0);
        pageY_ = y;
        StartLine();
        lineX_ = x;
    }

    // ESC T, ESC W: the line so far stays where it was placed, and the
    // position goes to the new origin.
    void LeaveArea() {
        if (lineInked_) PrintLine(0);
        DevelopArea();
        pageY_ = 0;
        ClearLine();
    }

    // The page onto the paper at y_; the paper moves past its lowest area.
    // Only its rows drawn on are printed, and none of a page whose rows
    // could not be kept.
    void PrintPage() {
        if (lineInked_) PrintLine(settings_.spacing);
        DevelopArea();
        std::int64_t inkTop = developedInkTop_, inkEnd = developedInkEnd_;
        if (inkTop < inkEnd && !MayKeep(y_ + inkTop, y_ + inkEnd)) {
            NoteLost(y_ + inkTop, y_ + inkEnd);
            inkEnd = inkTop;
        }
        RowTarget roll = RollTarget();
        for (std::int64_t v = inkTop; v < inkEnd; ++v)
            if (std::uint8_t* row = roll.row(roll.context, y_ + v)) OrBits(row, width_, 0, developed_.Row(v), width_);
        for (Drawn placed : developedItems_) {
            placed.y0 += y_;
            placed.y1 += y_;
            placed.floor = y_;
            if (MayKeep(placed.y0, placed.y1)) KeepDrawn(std::move(placed));
        }
        y_ += std::max(settings_.areaY + settings_.areaDy, developed_.Down());
        bottom_ = std::max(bottom_, y_);
        pageY_ = 0;
    }

    void ClearPage() {
        page_ = developed_ = DotMask(0, 0);
        pageInkTop_ = developedInkTop_ = INT64_MAX;
        pageInkEnd_ = developedInkEnd_ = 0;
        pageItems_.clear();
        developedItems_.clear();
        pageY_ = 0;
        ClearLine();
    }

    // ------------------------------------------------------------ commands

    void Command(Reader& in) {
        command_ = in.At();
        const int byte = in.Next();
        switch (byte) {
        case LF: PrintLine(settings_.spacing); return;
        case CR: return;
        case 0x09: Tab(); return;
        case 0x0C:  // FF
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
            if (byte >= 0x20 && byte != 0x7F) Character(std::uint8_t(byte));
            return;
        }
    }

    // ESC x with one parameter n that sets a flag or a number.
    void EscSetting(int command, int n) {
        Settings& s = settings_;
        switch (command) {
        case ' ': s.rightSpacing = n; return;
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
            if (!lineStarted_) s.upsideDown = Bool(n);
            return;
        case '3': s.spacing = n; return;
        case 'J': PrintLine(n); return;
        case 'd': PrintLine(std::int64_t(n) * s.spacing); return;
        case 'a':
            if (!lineStarted_ && ((n >= 0 && n <= 2) || (n >= 48 && n <= 50))) s.justification = n % 48;
            return;
        case 'T':
            if (s.pageMode && n % 48 <= 3) {
                LeaveArea();
                s.direction = n % 48;
            }
            return;
        default: return;
        }
    }

    void Esc(Reader& in) {
        if (in.AtEnd()) {
            in.Param();
            return;
        }
        const int command = in.Next();
        static constexpr char OneParameter[] = " !-EGMRtV{3JdaT";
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
            if (!settings_.pageMode) {
                BeforeBlock();
                settings_.pageMode = true;
                ClearPage();
            }
            return;
        case 'S':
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
            if (v[1] > MaxPageHeight || v[3] > MaxPageHeight)
                Notice("printer: ESC W at byte " + std::to_string(command_) + " asks for a page area from row " +
                       std::to_string(v[1]) + ", " + std::to_string(v[3]) + " rows tall: each is clamped to " +
                       std::to_string(MaxPageHeight) + " rows");
            if (settings_.pageMode) LeaveArea();
            settings_.areaX = std::min<std::int64_t>(v[0], width_);
            settings_.areaY = std::min<std::int64_t>(v[1], MaxPageHeight);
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

    void Gs(Reader& in) {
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
            if (in.Cut()) return;
            const std::uint64_t declared = std::uint64_t(perRow) * std::uint64_t(rows);
            if (declared > MaxCommandData) return Refuse(in, "GS v 0", Declares(declared, MaxCommandData));
            const std::string_view data = in.Take(declared);
            if (!Whole(in)) return;
            if (const auto size = RasterDotSize(m)) PrintRaster(data, Offset(data), perRow * 8, rows, *size);
            return;
        }
        case '(': {
            const int kind = in.Param();
            const std::string_view body = in.Take(std::uint64_t(in.Param16()));
            if (!Whole(in)) return;
            if (kind == 'L') Graphics(body);
            if (kind == 'k') TwoDCode(body);
            return;
        }
        case '8': {
            const int kind = in.Param();
            const std::uint64_t low = std::uint64_t(in.Param16());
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
            if (m > 6) data = in.Take(std::uint64_t(in.Param()));
            else if (!in.Cut() && !in.ToNul(MaxBarcodeText, data))
                return Refuse(in, "GS k", "no NUL ends its data within " + std::to_string(MaxBarcodeText) + " bytes");
            if (Whole(in)) Barcode(m, data);
            return;
        }
        case '*': {
            const int x = in.Param(), y = in.Param();
            const std::string_view data = in.Take(std::uint64_t(x) * std::uint64_t(y) * 8);
            if (Whole(in)) downloaded_ = ColumnImage(data, Offset(data), x * 8, y);
            return;
        }
        case 'V': {
            const int m = in.Param();
            const bool feeds = m == 65 || m == 66 || m == 97 || m == 98 || m == 103 || m == 104;
            const int n = feeds ? in.Param() : 0;
            if (!Whole(in)) return;
            if (feeds) {  // the line prints, then the paper feeds n to the cutter
                PrintLine(0);
                y_ += settings_.pageMode ? 0 : n;
            }
            Cut(m == 1 || m == 49 || m == 66 || m == 98 || m == 104, in.At());
            return;
        }
        default: break;
        }
        // One or two parameter bytes that set something.
        static constexpr char OneParameter[] = "!BHfhw/";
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

    void GsSetting(int command, int n) {
        Settings& s = settings_;
        switch (command) {
        case '!':
            s.width = 1 + (n >> 4 & 7);
            s.height = 1 + (n & 7);
            break;
        case 'B': s.reverse = Bool(n); break;
        case 'H': s.hri = n % 48 <= 3 ? n % 48 : s.hri; break;
        case 'f': s.hriFont = n % 48 == 1 ? Font::B : Font::A; break;
        case 'h': s.barHeight = std::max(n, 1); break;
        case 'w': s.barModule = n >= 1 && n <= 6 ? n : s.barModule; break;
        case '/':
            if (downloaded_) PrintBlock(downloaded_->dots, SizeOfMode(n), &downloaded_->data);
            break;
        default: break;
        }
    }

    void GsPosition(int command, int n) {
        switch (command) {
        case 'L':
        case 'W':
            if (!lineStarted_) (command == 'L' ? settings_.margin : settings_.areaWidth) = n;
            break;
        case '$':
            if (!settings_.pageMode) break;
            PlacePageLine();
            pageY_ = std::min<std::int64_t>(n, PageDown());
            break;
        case '\\':
            if (!settings_.pageMode) break;
            PlacePageLine();
            pageY_ = std::clamp<std::int64_t>(pageY_ + std::int16_t(n), 0, PageDown());
            break;
        default: break;
        }
    }

    void Fs(Reader& in) {
        if (in.AtEnd()) {
            in.Param();
            return;
        }
        const int command = in.Next();
        if (command == 'p') {  // FS p n m: print NV bit image n
            const int n = in.Param(), m = in.Param();
            if (Whole(in) && n >= 1 && std::size_t(n) <= nvBitImages_.size()) {
                const Image& image = nvBitImages_[std::size_t(n - 1)];
                PrintBlock(image.dots, SizeOfMode(m), &image.data);
            }
            return;
        }
        if (command == 'q') {  // FS q n [xL xH yL yH d...]...: replaces every NV bit image
            std::vector<Image> images;
            std::uint64_t total = 0;
            for (int n = in.Param(); n > 0 && !in.Cut(); --n) {
                const int x = in.Param16(), y = in.Param16();
                if (in.Cut()) return;
                const std::uint64_t declared = std::uint64_t(x) * std::uint64_t(y) * 8;
                // Held as one bit a dot in rows padded to 64 bits: at most 64 times
                // its data for an image one byte across.
                total += std::uint64_t(y) * 8 * ((std::uint64_t(x) * 8 + 63) / 64 * 8);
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

    // DLE EOT n, DLE ENQ n and DLE DC4 fn ...: real-time requests.
    void Dle(Reader& in) {
        if (in.AtEnd()) in.Param();  // which request it is has not come yet
        const int command = in.Peek();
        if (command == 0x04 || command == 0x05) {
            in.Skip(2);
        } else if (command == 0x14) {
            in.Next();
            const int function = in.Param();
            in.Skip(function == 7 ? 1 : function == 8 ? 7 : 2);
        }
    }

    // A command that draws nothing: skipped by its length when known, else
    // just its introducer and command byte (already taken).
    void SkipOther(Reader& in, int introducer, int command) {
        if (const auto parameters = FixedParameters(introducer, command)) {
            in.Skip(std::uint64_t(*parameters));
            return;
        }
        SkipVariable(in, introducer, command);
    }

    // ESC $ / ESC \: a position outside the printable area is ignored.
    void MoveTo(std::int64_t x) {
        StartLine();
        if (x >= 0 && x < lineAcross_) lineX_ = x;
    }

    // ------------------------------------------------------------ GS ( L

    // GS ( L / GS 8 L: the body after the length bytes, m fn ...
    void Graphics(std::string_view body) {
        Reader in(body, 0);
        const int m = in.Param(), function = in.Param();
        if (m != '0' || body.size() < 2) return;
        switch (function) {
        case 112: {  // store the graphics buffer
            const int tone = in.Param(), bx = in.Param(), by = in.Param(), colour = in.Param();
            const int width = in.Param16(), rows = in.Param16();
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
            const std::string_view data = in.Take(std::uint64_t((width + 7) / 8) * std::uint64_t(rows));
            if (a != 48) return;
            auto& store = function == 67 ? nvGraphics_ : downloadGraphics_;
            std::uint64_t& held = function == 67 ? nvGraphicsBytes_ : downloadGraphicsBytes_;
            Image image = RasterOf(data, Offset(data), width, rows);
            const auto old = store.find({k1, k2});
            const std::uint64_t after = held - (old == store.end() ? 0 : HeldBytes(old->second)) + HeldBytes(image);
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
            if (const auto found = store.find({k1, k2}); found != store.end()) {
                (function == 66 ? nvGraphicsBytes_ : downloadGraphicsBytes_) -= HeldBytes(found->second);
                store.erase(found);
            }
            return;
        }
        default: return;
        }
    }

    // ------------------------------------------------------------ GS ( k

    // cn fn parameters...: 49 QR code, 48 PDF417.
    void TwoDCode(std::string_view body) {
        Reader in(body, 0);
        const int code = in.Param(), function = in.Param();
        const int n1 = in.Param(), n2 = in.Param();
        Settings& s = settings_;
        if (code == 49) {
            switch (function) {
            case 65: s.qrModel = n1 >= 49 && n1 <= 51 ? n1 : s.qrModel; break;
            case 67: s.qrModule = n1 >= 1 && n1 <= 16 ? n1 : s.qrModule; break;
            case 69: s.qrError = n1 >= 48 && n1 <= 51 ? n1 : s.qrError; break;
            case 80: s.qrData = std::string(body.substr(std::min<std::size_t>(3, body.size()))); break;
            case 81: PrintQr(); break;
            default: break;
            }
        } else if (code == 48) {
            switch (function) {
            case 65: s.pdfColumns = n1 <= 30 ? n1 : s.pdfColumns; break;
            case 66: s.pdfRows = n1 == 0 || (n1 >= 3 && n1 <= 90) ? n1 : s.pdfRows; break;
            case 67: s.pdfModule = n1 >= 2 && n1 <= 8 ? n1 : s.pdfModule; break;
            case 68: s.pdfRowHeight = n1 >= 2 && n1 <= 8 ? n1 : s.pdfRowHeight; break;
            case 69: s.pdfError = n1 == 48 && n2 >= 48 && n2 <= 56 ? n2 - 48 : -1; break;
            case 70: s.pdfTruncated = Bool(n1); break;
            case 80: s.pdfData = std::string(body.substr(std::min<std::size_t>(3, body.size()))); break;
            case 81: PrintPdf417(); break;
            default: break;
            }
        }
    }

    // ------------------------------------------------------------ state

    std::int32_t width_;
    std::int64_t rowsKept_;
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

    std::string stream_;
    std::vector<std::string> notices_;
    std::uint64_t noticesDropped_ = 0, refused_ = 0;
    std::size_t at_ = 0;       // the next command
    std::size_t command_ = 0;  // the command being read
    bool ended_ = false;

    std::vector<EscPosReceipt> cuts_;
    std::int64_t receiptTop_ = 0;
    std::size_t receiptFrom_ = 0;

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

EscPosPrinter::EscPosPrinter(std::int32_t width, std::int64_t rowsKept)
    : state_(std::make_unique<State>(width, rowsKept)) {}
EscPosPrinter::~EscPosPrinter() = default;
EscPosPrinter::EscPosPrinter(EscPosPrinter&&) noexcept = default;
EscPosPrinter& EscPosPrinter::operator=(EscPosPrinter&&) noexcept = default;

void EscPosPrinter::Feed(std::string_view bytes) { state_->Feed(bytes); }
void EscPosPrinter::EndOfStream() { state_->EndOfStream(); }
std::vector<std::string> EscPosPrinter::TakeNotices() { return state_->TakeNotices(); }
std::int32_t EscPosPrinter::Width() const { return state_->width_; }
std::int64_t EscPosPrinter::Height() const { return state_->Height(); }
DotMask EscPosPrinter::Rows(std::int64_t top, std::int64_t count) const { return state_->Rows(top, count); }
const std::vector<EscPosReceipt>& EscPosPrinter::CutReceipts() const { return state_->cuts_; }
EscPosReceipt EscPosPrinter::OpenReceipt() const { return state_->OpenReceipt(); }
void EscPosPrinter::Forget(std::int64_t row) { state_->Forget(row); }
std::int64_t EscPosPrinter::FirstRowKept() const { return state_->base_; }
std::int64_t EscPosPrinter::FirstRowLost(std::int64_t from) const {
    return state_->lostTo_ <= from ? INT64_MAX : std::max(from, state_->lostFrom_);
}
std::int64_t EscPosPrinter::SettledRows() const { return state_->y_; }
EscPosDotSource EscPosPrinter::DotSource(std::int64_t x, std::int64_t y) const { return state_->DotSource(x, y); }
const std::string& EscPosPrinter::Stream() const { return state_->stream_; }

EscPosPage PrintEscPos(std::string_view burst, const Geometry& geometry, std::int64_t rowsKept) {
    burst.remove_prefix(std::size_t(std::min<std::uint64_t>(std::uint64_t(geometry.skip), burst.size())));
    EscPosPrinter printer(geometry.width, rowsKept);
    printer.Feed(burst);
    printer.EndOfStream();
    const std::int64_t height = printer.Height();
    return EscPosPage{printer.Width(), height, printer.Rows(0, std::min(height, rowsKept))};
}

std::string EscPosRowsPixelBuffer(const DotMask& rows, const Geometry& geometry) {
    const DotCell cell = CellOf(geometry);
    const std::int64_t width = rows.Across() * cell.pitchX;
    const std::int64_t height = std::min<std::int64_t>(std::max<std::int64_t>(rows.Down(), 1) * cell.pitchY, INT32_MAX);
    return PaintDots(rows, cell, std::int32_t(width), std::int32_t(height));
}

std::string EscPosPixelBuffer(const EscPosPage& page, const Geometry& geometry) {
    const DotCell cell = CellOf(geometry);
    const std::int64_t width = std::int64_t(page.width) * cell.pitchX;
    const std::int64_t height = std::min<std::int64_t>(std::max<std::int64_t>(page.height, 1) * cell.pitchY, INT32_MAX);
    return PaintDots(page.dots, cell, std::int32_t(width), std::int32_t(height));
}

EscPosReceiptPicture ReceiptPicture(const EscPosPrinter& printer, const EscPosReceipt& receipt,
                                    const Geometry& geometry, std::int64_t maxBytes) {
    const DotCell cell = CellOf(geometry);
    const std::int64_t rowBytes = std::max<std::int64_t>(
        1, std::int64_t(printer.Width()) * cell.pitchX * cell.pitchY * std::int64_t(BytesPerPixel));
    const std::int64_t most = std::max<std::int64_t>(1, maxBytes / rowBytes);
    const std::int64_t top = std::max(receipt.top, printer.FirstRowKept());
    const std::int64_t rows =
        std::clamp<std::int64_t>(std::min(receipt.bottom, printer.FirstRowLost(top)) - top, 0, most);
    EscPosReceiptPicture picture;
    picture.first = top - receipt.top;
    picture.rows = rows;
    picture.mostRows = most;
    picture.cut = top != receipt.top || top + rows != receipt.bottom;
    // An empty receipt is one blank row, as it always was; rows not held are no picture.
    if (rows > 0 || receipt.bottom <= receipt.top)
        picture.pixels = EscPosRowsPixelBuffer(printer.Rows(top, rows), geometry);
    return picture;
}

std::string EscPosWindowPicture(const EscPosPrinter& printer, const Geometry& geometry) {
    const std::int64_t shown = DotsDown(geometry, SurfaceHeight);
    const std::int64_t top = std::max<std::int64_t>(printer.Height() - shown, 0);
    return PaintDots(printer.Rows(top, shown), CellOf(geometry), SurfaceWidth, SurfaceHeight);
}

namespace {

// About this many bytes of pixels a band: a burst that adds a line paints
// one or two bands, and a long roll is a few hundred of them.
constexpr std::int64_t BandBytes = 256 * 1024;

// The band of `before` that shows rows first .. end - 1 whole and that no
// byte can have changed since, or none.
Picture SettledBand(const EscPosRollPicture& before, std::int64_t first, std::int64_t end, std::int64_t pixelRows) {
    if (end > before.settled) return nullptr;
    const auto at = std::lower_bound(before.bandRows.begin(), before.bandRows.end(), first);
    if (at == before.bandRows.end() || *at != first) return nullptr;
    const Picture& band = before.picture.bands[std::size_t(at - before.bandRows.begin())];
    const auto size = ReadPixelBufferHeader(*band);
    return size && size->height == pixelRows && size->width == before.picture.width ? band : nullptr;
}

}  // namespace

EscPosRollPicture DrawRollPicture(const EscPosPrinter& printer, const Geometry& geometry, std::int64_t top,
                                  const EscPosRollPicture& before) {
    const DotCell cell = CellOf(geometry);
    const std::int64_t height = printer.Height();
    const std::int64_t shown = DotsDown(geometry, SurfaceHeight);
    top = std::clamp<std::int64_t>(top, 0, height);
    // The window's view of the newest rows ends 480 pixel rows down.
    const std::int64_t cut = height - top >= shown ? shown * cell.pitchY - SurfaceHeight : 0;
    const auto width = std::int32_t(std::int64_t(printer.Width()) * cell.pitchX);
    const std::int64_t bandRows =
        std::max<std::int64_t>(1, BandBytes / std::max<std::int64_t>(1, std::int64_t(width) * BytesPerPixel * cell.pitchY));
    EscPosRollPicture drawn;
    drawn.top = top;
    drawn.settled = printer.SettledRows();
    drawn.picture.width = width;
    for (std::int64_t first = top; first < height;) {
        const std::int64_t end = std::min((first / bandRows + 1) * bandRows, height);
        const std::int64_t pixelRows = (end - first) * cell.pitchY - (end == height ? cut : 0);
        Picture band = SettledBand(before, first, end, pixelRows);
        if (!band)
            band = std::make_shared<const std::string>(
                PaintDots(printer.Rows(first, end - first), cell, width, std::int32_t(pixelRows)));
        drawn.bandRows.push_back(first);
        drawn.picture.bands.push_back(std::move(band));
        drawn.picture.height += pixelRows;
        first = end;
    }
    return drawn;
}

std::string EscPosRasterPicture(std::string_view burst, const Geometry& geometry) {
    const EscPosPage page = PrintEscPos(burst, geometry, DotsDown(geometry, SurfaceHeight));
    return PaintDots(page.dots, CellOf(geometry), SurfaceWidth, SurfaceHeight);
}
