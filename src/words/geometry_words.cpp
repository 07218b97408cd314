#include "words/geometry_words.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "display/pixel_buffer.h"

namespace {

constexpr int DotsPerByte = 8;

bool InRange(std::string_view value, std::int64_t low, std::int64_t high, std::int64_t& out) {
    const auto number = WholeNumber(value);
    if (!number || *number < low || *number > high) return false;
    out = *number;
    return true;
}

bool SetLayout(Geometry& g, std::string_view value) {
    // GUESS: the layout and the rest come from each burst's bytes; until a
    // burst is guessed, rows of dots.
    g.guess = value == GuessLayoutName;
    if (g.guess) {
        g.layout = Layout::Rows;
        return true;
    }
    // As always: any value but the known ones is the vertical layout.
    g.layout = LayoutFromName(value).value_or(Layout::Vertical);
    return true;
}

bool SetWidth(Geometry& g, std::string_view value) {
    std::int64_t n = 0;
    if (!InRange(value, 1, MaxWidth, n)) return false;
    g.width = std::int32_t(n);
    return true;
}

bool SetHeight(Geometry& g, std::string_view value) {
    std::int64_t n = 0;
    if (!InRange(value, DotsPerByte, MaxHeight, n) || n % DotsPerByte != 0) return false;
    g.height = std::int32_t(n);
    return true;
}

bool SetBits(Geometry& g, std::string_view value) {
    if (value == "LSB") g.bits = BitOrder::LsbFirst;
    else if (value == "MSB") g.bits = BitOrder::MsbFirst;
    else return false;
    return true;
}

bool SetInvert(Geometry& g, std::string_view value) {
    if (value != "0" && value != "1") return false;
    g.invert = value == "1";
    return true;
}

bool SetScale(Geometry& g, std::string_view value) {
    std::int64_t n = 0;
    if (!InRange(value, 1, MaxScale, n)) return false;
    g.scale = std::int32_t(n);
    return true;
}

bool SetSkip(Geometry& g, std::string_view value) { return InRange(value, 0, MaxSkip, g.skip); }

bool SetPixel(Geometry& g, std::string_view value) {
    const auto format = PixelFormatFromName(value);
    if (!format) return false;
    g.pixel = *format;
    return true;
}

bool SetFraming(std::int32_t& bytes, std::string_view value) {
    std::int64_t n = 0;
    if (!InRange(value, 0, MaxFraming, n)) return false;
    bytes = std::int32_t(n);
    return true;
}

bool SetDpi(Geometry& g, std::string_view value) {
    if (value != "203" && value != "300" && value != "600") return false;
    g.dpi = std::int32_t(*WholeNumber(value));
    return true;
}

bool SetRange(Geometry& g, std::string_view value) {
    if (value != "LIMITED" && value != "FULL") return false;
    g.fullRange = value == "FULL";
    return true;
}

bool SetHead(Geometry& g, std::string_view value) { return SetFraming(g.head, value); }
bool SetTail(Geometry& g, std::string_view value) { return SetFraming(g.tail, value); }

// POS comes first: the default bit order follows the layout.
constexpr GeometryWord Words[] = {
    {"POS", "VERT|HORZ|ROWS|ESCPOS|STAR|ZPL|EPL|TSPL|DYMO|CPCL|AUTO|GUESS",
     "VERT, HORZ, ROWS, ESCPOS, STAR, ZPL, EPL, TSPL, DYMO, CPCL, AUTO or GUESS",
     "how the bytes lie: VERT (columns of 30 bytes), HORZ (bands of 300), ROWS (a raster of rows), ESCPOS "
     "(a receipt printer's stream), STAR (a Star receipt printer's StarPRNT or Star Line stream), ZPL, EPL or TSPL "
     "(a label printer's stream in ZPL II, EPL2 or TSPL, each label a picture), DYMO (a DYMO LabelWriter's raster "
     "lines, each label a picture), CPCL (a mobile printer's labels), AUTO (a printer's jobs, each drawn in the "
     "language its first bytes speak) or GUESS (layout, WIDTH, "
     "BITS, PIXEL and INVERT guessed from each burst's bytes); default VERT",
     SetLayout, false},
    {"WIDTH", "n", "a whole number of dots from 1 to 16384",
     "dots across before the next band (HORZ: bytes per band; VERT: columns per band, the next band below the "
     "first; ROWS: dots per row; ESCPOS and STAR: the paper's dots, 576 or 384; ZPL, EPL, TSPL: the label's dots unless ^PW, q or SIZE "
     "gives them, at most 8192; DYMO: the print head's dots); default: as many as fill the raster (ZPL, EPL, TSPL: 4 inches; "
     "DYMO: 672)",
     SetWidth, true},
    {"HEIGHT", "n", "a multiple of 8 from 8 to 4096 (dots per column, with POS=VERT)",
     "POS=VERT: dots per column, a multiple of 8 (24 = 3 bytes a column); default 240. POS=ROWS with a PIXEL "
     "format: the rows of a frame, so that QUEUE's default holds a whole one",
     SetHeight, true},
    {"BITS", "LSB|MSB", "LSB or MSB",
     "which bit is the first dot: the top one of a vertical byte, the left one of a raster byte; LSB for VERT and "
     "HORZ, MSB for ROWS",
     SetBits, true},
    {"INVERT", "1", "1 (or 0)", "a clear bit is a dot and a set bit background (e-paper, memory LCDs)", SetInvert,
     true},
    {"SCALE", "n", "a whole number from 1 to 16 (pixels per dot)",
     "each dot n x n pixels, dots touching; default: a 2 x 2 dot with a 2-pixel gap under every dot row", SetScale,
     true},
    {"SKIP", "n", "a whole number of bytes from 0 to 16777216",
     "bytes dropped from the start of each burst or frame (a header); the caption still counts every byte", SetSkip,
     true},
    // PIXEL=MONO alone keeps today's drawing; every other format goes with
    // ROWS, which is general already.
    {"PIXEL", "MONO|GRAY4|RGB565|...",
     "MONO, GRAY2, GRAY2LE, GRAY4, GRAY4LE, GRAY8, RGB332, RGB565, RGB565LE, BGR565, BGR565LE, RGB666, RGB888, "
     "BGR888, YUYV, UYVY, YVYU, NV12, NV21, I420, Y8, BAYER_RGGB8, BAYER_BGGR8, BAYER_GRBG8, BAYER_GBRG8, JPEG, PNG or "
     "BMP",
     "how a pixel is stored: MONO, one bit a dot (the default); with POS=ROWS a grey or colour frame buffer of WIDTH "
     "pixels a row: GRAY2, GRAY4 (first pixel in the high bits; GRAY2LE, GRAY4LE in the low), GRAY8, RGB332, RGB565 "
     "(big-endian; RGB565LE little-endian), BGR565, BGR565LE, RGB666 (3 bytes, the top 6 bits of each), RGB888, "
     "BGR888; a camera's frame: YUYV, UYVY, YVYU (4:2:2, an even WIDTH), NV12, NV21, I420 (4:2:0 planes, with "
     "HEIGHT), Y8, BAYER_RGGB8, BAYER_BGGR8, BAYER_GRBG8, BAYER_GBRG8 (a colour filter's mosaic, demosaiced); "
     "picture files, each frame found in the stream by its own markers, POS=ROWS without saying so: JPEG "
     "(baseline and progressive), PNG, BMP; drawn in colour, as large as fits the raster unless SCALE is given",
     SetPixel, false},
    {"RANGE", "LIMITED|FULL", "LIMITED or FULL",
     "a camera's Y, U and V (PIXEL=YUYV ... Y8): BT.601 LIMITED range, Y from 16 to 235 (the default), or FULL, "
     "0 to 255",
     SetRange, true},
    {"HEAD", "n", "a whole number of bytes from 0 to 65536",
     "bytes dropped before each row (ROWS) or band (HORZ, VERT), after SKIP: a line's address or command bytes",
     SetHead, true},
    {"TAIL", "n", "a whole number of bytes from 0 to 65536",
     "bytes dropped after each row (ROWS) or band (HORZ, VERT): a line's trailer bytes", SetTail, true},
    {"DPI", "203|300|600", "203, 300 or 600",
     "with POS=ZPL, EPL, TSPL, DYMO or CPCL (and POS=AUTO's label jobs): the label printer's resolution in dots per "
     "inch, one printer dot a dot; default 203 (DYMO: 300)", SetDpi,
     false},
};

std::size_t WordIndex(std::string_view keyword) {
    for (std::size_t i = 0; i < std::size(Words); ++i)
        if (Words[i].keyword == keyword) return i;
    return std::size(Words);
}

struct LayoutNameEntry {
    Layout layout;
    const char* name;
};
constexpr LayoutNameEntry LayoutNames[] = {
    {Layout::Vertical, "VERT"}, {Layout::Horizontal, "HORZ"}, {Layout::Rows, "ROWS"}, {Layout::EscPos, "ESCPOS"},
    {Layout::Zpl, "ZPL"},
    {Layout::Star, "STAR"},
    {Layout::Epl, "EPL"},
    {Layout::Tspl, "TSPL"},
    {Layout::Dymo, "DYMO"},
    {Layout::Cpcl, "CPCL"},
    {Layout::Auto, "AUTO"}};

// The printer page's defaults: an 80 mm printer's 576 dots, one pixel each.
constexpr std::int32_t EscPosWidth = 576;
constexpr std::int32_t EscPosScale = 1;

std::string Refusal(std::string_view keyword, const std::string& value, std::string_view why) {
    return std::string(keyword) + "=" + value + ": " + std::string(keyword) + " " + std::string(why);
}

// As many dots as fill the raster at the scale; a grey or colour picture
// without SCALE is drawn as large as fits, one pixel a pixel at the least.
std::int32_t DefaultWidth(const Geometry& g) {
    if (g.exact) return 300;
    if (g.pixel != PixelFormat::Mono) return SurfaceWidth / std::max(g.scale, 1);
    return std::int32_t(SurfaceWidth / CellOf(g).pitchX);
}

}  // namespace

// The words that do not go with a grey or colour format; false with the
// refusal set.
bool GeometryText::RefuseWithFormat(const Geometry& g, std::string& refusal) const {
    const std::string& pixel = *values_[WordIndex("PIXEL")];
    if (g.layout != Layout::Rows) {
        refusal = Refusal("PIXEL", pixel, "other than MONO goes with POS=ROWS only (a frame buffer of WIDTH pixels a row)");
        return false;
    }
    if (const std::size_t bits = WordIndex("BITS"); values_[bits]) {
        refusal = Refusal("BITS", *values_[bits], "is for PIXEL=MONO (PIXEL=" + pixel + " names its own order)");
        return false;
    }
    const PixelFormatRule& rule = RuleOf(g.pixel);
    if (CompressedFormat(rule)) {
        for (const char* keyword : {"WIDTH", "HEIGHT", "INVERT", "SKIP", "HEAD", "TAIL"})
            if (const std::size_t index = WordIndex(keyword); values_[index]) {
                refusal = Refusal(keyword, *values_[index], "is not for PIXEL=" + pixel + " (each frame is a whole picture file, with its own size)");
                return false;
            }
        return true;
    }
    if (!CameraFormat(rule)) return true;
    if (const std::size_t invert = WordIndex("INVERT"); values_[invert]) {
        refusal = Refusal("INVERT", *values_[invert], "is not for PIXEL=" + pixel + " (a camera's picture is shown as it is)");
        return false;
    }
    if (rule.frame == FrameKind::Yuv422 && g.width % 2 != 0) {
        refusal = Refusal("WIDTH", std::to_string(g.width),
                          "is even for PIXEL=" + pixel + " (two pixels share each colour sample)");
        return false;
    }
    if (rule.frame == FrameKind::Yuv420) {
        if (!Given("HEIGHT")) {
            refusal = Refusal("PIXEL", pixel, "needs HEIGHT (a frame's rows: its colour planes follow the whole Y plane)");
            return false;
        }
        for (const char* keyword : {"HEAD", "TAIL"})
            if (const std::size_t index = WordIndex(keyword); values_[index]) {
                refusal = Refusal(keyword, *values_[index], "is not for PIXEL=" + pixel + " (its planes have no rows of their own)");
                return false;
            }
    }
    return true;
}

std::span<const GeometryWord> GeometryWords() { return Words; }

void GeometryText::Give(std::string_view keyword, std::string_view value) {
    static_assert(std::size(Words) <= std::size(decltype(values_){}));
    if (const std::size_t index = WordIndex(keyword); index < std::size(Words)) values_[index] = std::string(value);
}

bool GeometryText::Given(std::string_view keyword) const {
    const std::size_t index = WordIndex(keyword);
    return index < std::size(Words) && values_[index].has_value();
}

std::optional<std::string> GeometryText::Value(std::string_view keyword) const {
    const std::size_t index = WordIndex(keyword);
    return index < std::size(Words) ? values_[index] : std::nullopt;
}

void GeometryText::Forget(std::string_view keyword) {
    if (const std::size_t index = WordIndex(keyword); index < std::size(Words)) values_[index].reset();
}

std::optional<Geometry> GeometryText::Resolve(std::string& refusal) const {
    Geometry g;
    g.width = 0;  // until given: as many dots as fill the raster
    // A picture file a frame lies in no layout: POS=ROWS, given or not.
    if (const auto& pixel = values_[WordIndex("PIXEL")]; pixel && !values_[WordIndex("POS")])
        if (const auto format = PixelFormatFromName(*pixel); format && CompressedFormat(RuleOf(*format)))
            g.layout = Layout::Rows;
    for (std::size_t i = 0; i < std::size(Words); ++i) {
        if (i == 1) g.bits = g.layout == Layout::Rows ? BitOrder::MsbFirst : BitOrder::LsbFirst;
        if (!values_[i]) continue;
        const GeometryWord& word = Words[i];
        if (!word.set(g, *values_[i])) {
            refusal = Refusal(word.keyword, *values_[i], "takes " + std::string(word.allowed));
            return std::nullopt;
        }
        if (word.general) g.exact = false;
    }
    if (g.layout == Layout::Rows) g.exact = false;
    if (g.guess) {
        // The guess decides these: a word that sets one would be overridden
        // by every burst's guess, so it is refused rather than ignored.
        for (const char* keyword : {"WIDTH", "HEIGHT", "BITS", "INVERT", "PIXEL", "HEAD", "TAIL"})
            if (const std::size_t index = WordIndex(keyword); values_[index]) {
                refusal = Refusal(keyword, *values_[index],
                                  "is guessed with POS=GUESS (give a layout, POS=ROWS, POS=HORZ or POS=VERT, to set it)");
                return std::nullopt;
            }
    }
    // HEIGHT: a column's dots, or a frame buffer's rows (for QUEUE's default).
    const bool frameRows = g.layout == Layout::Rows && g.pixel != PixelFormat::Mono;
    if (const std::size_t height = WordIndex("HEIGHT"); values_[height] && g.layout != Layout::Vertical && !frameRows) {
        refusal = Refusal("HEIGHT", *values_[height],
                          "is for POS=VERT only (dots per column), and for POS=ROWS with a PIXEL format (a frame's rows)");
        return std::nullopt;
    }
    if (IsRollLayout(g.layout)) {
        // The stream's own commands say which bit is which dot.
        for (const char* keyword : {"BITS", "INVERT"})
            if (const std::size_t index = WordIndex(keyword); values_[index]) {
                refusal = Refusal(keyword, *values_[index], std::string("is not for POS=") + LayoutName(g.layout) + " (the printer's commands fix the bit order)");
                return std::nullopt;
            }
        for (const char* keyword : {"HEAD", "TAIL"})
            if (const std::size_t index = WordIndex(keyword); values_[index]) {
                refusal = Refusal(keyword, *values_[index], std::string("is not for POS=") + LayoutName(g.layout) + " (the printer's commands frame its lines)");
                return std::nullopt;
            }
        g.exact = false;
        g.bits = BitOrder::MsbFirst;
        if (g.width == 0) g.width = EscPosWidth;
        if (g.scale == 0) g.scale = EscPosScale;
    }
    if (g.layout == Layout::Auto) {
        // Each job's language fixes these, and they differ from one to the next.
        for (const char* keyword : {"WIDTH", "BITS", "INVERT", "HEAD", "TAIL", "RANGE", "PIXEL"})
            if (const std::size_t index = WordIndex(keyword); values_[index]) {
                refusal = Refusal(keyword, *values_[index], "is not for POS=AUTO (each job's printer language sets it)");
                return std::nullopt;
            }
        g.exact = false;
        g.bits = BitOrder::MsbFirst;
        g.width = EscPosWidth;
        if (g.scale == 0) g.scale = 1;
        return g;
    }
    if (const std::size_t dpi = WordIndex("DPI"); values_[dpi] && !IsLabelLayout(g.layout)) {
        refusal = Refusal("DPI", *values_[dpi], "is for the label printers only, POS=ZPL, POS=EPL, POS=TSPL, POS=DYMO, "
                                                "POS=CPCL or POS=AUTO's label jobs (their resolution)");
        return std::nullopt;
    }
    if (IsLabelLayout(g.layout)) {
        if (g.pixel != PixelFormat::Mono && !RefuseWithFormat(g, refusal)) return std::nullopt;
        for (const char* keyword : {"BITS", "INVERT", "HEAD", "TAIL", "RANGE"})
            if (const std::size_t index = WordIndex(keyword); values_[index]) {
                refusal = Refusal(keyword, *values_[index], std::string("is not for POS=") + LayoutName(g.layout) +
                                                                " (the label printer's commands draw the label)");
                return std::nullopt;
            }
        if (g.width > LabelMaxWidth) {
            refusal = Refusal("WIDTH", *values_[WordIndex("WIDTH")],
                              std::string("with POS=") + LayoutName(g.layout) + " takes 1 to " +
                                  std::to_string(LabelMaxWidth) + " dots (the label's width)");
            return std::nullopt;
        }
        if (g.layout == Layout::Dymo) {
            if (!values_[WordIndex("DPI")]) g.dpi = LabelDefaultDpi(g.layout);
            if (g.width == 0) g.width = DymoHeadWidth;
        }
        Geometry label = LabelGeometry(g.dpi, g.width, g.scale == 0 ? 1 : g.scale, g.layout);
        label.height = g.height;
        label.skip = g.skip;
        return label;
    }
    if (g.width == 0) g.width = DefaultWidth(g);
    if (g.pixel != PixelFormat::Mono && !RefuseWithFormat(g, refusal)) return std::nullopt;
    if (const std::size_t range = WordIndex("RANGE"); values_[range] && !YuvFormat(RuleOf(g.pixel))) {
        refusal = Refusal("RANGE", *values_[range], "is for a camera's YUV formats (PIXEL=YUYV, UYVY, YVYU, NV12, NV21, I420, Y8)");
        return std::nullopt;
    }
    return g;
}

std::optional<Layout> LayoutFromName(std::string_view name) {
    for (const LayoutNameEntry& entry : LayoutNames)
        if (name == entry.name) return entry.layout;
    return std::nullopt;
}

const char* LayoutName(Layout layout) {
    for (const LayoutNameEntry& entry : LayoutNames)
        if (entry.layout == layout) return entry.name;
    return LayoutNames[0].name;
}

std::string GeometryWordsText(const Geometry& g) {
    std::string text = std::string("POS=") + (g.guess ? GuessLayoutName : LayoutName(g.layout));
    const auto add = [&](std::string_view keyword, const std::string& value) {
        text += " " + std::string(keyword) + "=" + value;
    };
    if (g.guess) {
        if (g.scale > 0) add("SCALE", std::to_string(g.scale));
        if (g.skip > 0) add("SKIP", std::to_string(g.skip));
        return text;
    }
    const PixelFormatRule& rule = RuleOf(g.pixel);
    // A picture file says its own size.
    if (CompressedFormat(rule)) {
        add("PIXEL", std::string(rule.name));
        if (g.scale > 0) add("SCALE", std::to_string(g.scale));
        return text;
    }
    // POS=AUTO's jobs take their width from their language.
    if ((!g.exact || IsRollLayout(g.layout)) && g.layout != Layout::Auto) {
        add("WIDTH", std::to_string(g.width));
        if (g.layout == Layout::Vertical && g.height != Geometry{}.height) add("HEIGHT", std::to_string(g.height));
        // A planar frame's colour planes follow its whole Y plane.
        if (rule.frame == FrameKind::Yuv420) add("HEIGHT", std::to_string(g.height));
        const BitOrder usual = g.layout == Layout::Rows || IsPrinterLayout(g.layout)
                                   ? BitOrder::MsbFirst
                                   : BitOrder::LsbFirst;
        if (g.pixel == PixelFormat::Mono && g.bits != usual) add("BITS", g.bits == BitOrder::MsbFirst ? "MSB" : "LSB");
    }
    if ((IsLabelLayout(g.layout) || g.layout == Layout::Auto) && g.dpi != LabelDefaultDpi(g.layout))
        add("DPI", std::to_string(g.dpi));
    if (g.invert) add("INVERT", "1");
    if (g.pixel != PixelFormat::Mono) add("PIXEL", std::string(RuleOf(g.pixel).name));
    if (g.fullRange) add("RANGE", "FULL");
    if (g.scale > 0 && !(IsRollLayout(g.layout) && g.scale == EscPosScale)) add("SCALE", std::to_string(g.scale));
    if (g.skip > 0) add("SKIP", std::to_string(g.skip));
    if (g.head > 0) add("HEAD", std::to_string(g.head));
    if (g.tail > 0) add("TAIL", std::to_string(g.tail));
    return text;
}

Geometry TurnGeometry(Geometry g, GeometryTurn turn) {
    g.guess = false;
    const auto width = [&](std::int32_t by) { g.width = std::clamp(g.width + by, 1, MaxWidth); };
    // Through the panels' formats: a camera's frame or a picture file is
    // not another reading of a panel's bytes (and needs its own words).
    const auto pixelStep = [&](int by) {
        std::vector<PixelFormat> formats;
        for (const PixelFormatRule& rule : PixelFormats())
            if (rule.frame == FrameKind::Pixels) formats.push_back(rule.format);
        std::size_t at = 0;
        while (at < formats.size() && formats[at] != g.pixel) ++at;
        const auto count = std::int64_t(formats.size());
        g.pixel = formats[std::size_t(((std::int64_t(at) + by) % count + count) % count)];
        g.layout = Layout::Rows;
    };
    switch (turn) {
        case GeometryTurn::WidthLess: width(-1); break;
        case GeometryTurn::WidthMore: width(1); break;
        case GeometryTurn::WidthLess8: width(-8); break;
        case GeometryTurn::WidthMore8: width(8); break;
        case GeometryTurn::SkipLess: g.skip = std::max<std::int64_t>(g.skip - 1, 0); break;
        case GeometryTurn::SkipMore: g.skip = std::min<std::int64_t>(g.skip + 1, MaxSkip); break;
        case GeometryTurn::NextLayout: {
            // VERT, HORZ, ROWS and round; the bit order each takes by default.
            g.layout = g.layout == Layout::Vertical ? Layout::Horizontal
                       : g.layout == Layout::Horizontal ? Layout::Rows
                                                        : Layout::Vertical;
            g.bits = g.layout == Layout::Rows ? BitOrder::MsbFirst : BitOrder::LsbFirst;
            if (g.layout != Layout::Rows) g.pixel = PixelFormat::Mono;
            // HEIGHT is a column's (VERT) or a frame's (ROWS with a format)
            // and is not carried to another layout.
            g.height = Geometry{}.height;
            break;
        }
        case GeometryTurn::FlipBits:
            if (g.pixel == PixelFormat::Mono) g.bits = g.bits == BitOrder::MsbFirst ? BitOrder::LsbFirst : BitOrder::MsbFirst;
            break;
        case GeometryTurn::FlipInvert: g.invert = !g.invert; break;
        case GeometryTurn::NextPixel: pixelStep(1); break;
        case GeometryTurn::PreviousPixel: pixelStep(-1); break;
        case GeometryTurn::ScaleUp: g.scale = std::min(std::max(g.scale, 0) + 1, MaxScale); break;
        case GeometryTurn::ScaleDown: g.scale = std::max(g.scale - 1, 1); break;
    }
    if (g.pixel != PixelFormat::Mono) g.bits = BitOrder::MsbFirst;
    g.exact = false;
    return g;
}

std::optional<std::int64_t> WholeNumber(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}
