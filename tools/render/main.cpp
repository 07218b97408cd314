// serialdots-render: draws a burst exactly as the program's surface shows it
// and writes the 600 x 480 picture as a PNG, for golden-image tests; with
// --exact, one pixel per dot, as wide as the bands and as tall as the burst.
//   serialdots-render [GEOMETRY FLAGS] [--exact] [INPUT|-] -o OUT.png
// With --frame n, INPUT is a recorded stream, cut into frames as the
// program's FRAME=n cuts it, and every frame is written as OUT-000001.png,
// OUT-000002.png, ...
// With --layout ESCPOS the input is a printer's command stream and the PNG the
// whole roll it prints; with --receipts, one PNG per receipt (cut to cut).
// With --layout ZPL, EPL or TSPL the input is a label printer's stream and
// every label one PNG (OUT-000001.png, ...), at --dpi.
// A recording (RECORD=FILE) is known by its magic: the bytes it holds are
// drawn, as replay delivers them, never its own headers. With --bus, INPUT
// is a logic analyzer's capture, decoded as PORT=capture: decodes it, its
// pieces at their capture times (so --frame cuts at the bus's pauses).
#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "capture/player.h"
#include "command_line.h"
#include "display/pixel_buffer.h"
#include "display/placement.h"
#include "display/png.h"
#include "file_io.h"
#include "geometry_flags.h"
#include "panel/panel_picture.h"
#include "panel_flags.h"
#include "picture/guess.h"
#include "picture/picture.h"
#include "printer/label_picture.h"
#include "printer/language.h"
#include "printer/roll_picture.h"
#include "run/frames.h"
#include "serial/recording.h"
#include "words/words.h"

namespace {

constexpr const char* Usage =
    "usage: serialdots-render [--layout VERT|HORZ|ROWS|ESCPOS|ZPL|EPL|TSPL|DYMO|CPCL|AUTO|GUESS] [--dpi N] [--width N] [--height N]\n"
    "                         [--bits LSB|MSB] [--invert] [--scale N] [--skip N] [--exact] [--frame N [--sync HEX]]\n"
    "                         [--receipts]\n"
    "                         [--bus SPI|SPI9|I2C|UART [--clk NAME] [--mosi NAME] [--cs NAME] [--dc NAME]\n"
    "                         [--scl NAME] [--sda NAME] [--tx NAME] [--cpol 0|1] [--cpha 0|1] [--addr HEX]\n"
    "                         [--baud N]] [INPUT|-] (-o OUT.png | --guesses)\n"
    "       serialdots-render --panel NAME [--width N] [--height N] [--xoff N] [--yoff N] [--rotate 90|180|270]\n"
    "                         [--scale N] [--gap MS] [--exact] [--frames] [INPUT|-] -o OUT.png";

// The capture's flags: the program's words of the same names, read by the
// words' own rules (--clk D0 is CLK=D0).
constexpr const char* BusFlags[] = {"--bus", "--clk", "--mosi", "--cs", "--dc", "--scl",
                                    "--sda", "--tx", "--cpol", "--cpha", "--addr"};

constexpr int ExitIoError = 1;
constexpr int ExitUsage = 2;

// Guards the allocation of an --exact picture of an absurd size.
constexpr long long MaxExactPixels = 1LL << 26;

struct RenderRequest {
    Geometry geometry;
    bool exact = false;
    bool receipts = false;  // ESCPOS: one PNG per receipt
    bool guesses = false;   // --guesses: the likeliest geometries on stdout, no picture
    FrameRule frames;  // bytes 0: the input is one burst
    std::string input = "-";
    std::string output;
    capture::BusOptions bus;  // bus None: the input is no capture
};

// A capture flag's value through its word's row; false with the refusal.
bool TakeBusFlag(const CommandLineItem& item, RenderRequest& request, std::string& error) {
    const bool known = std::find_if(std::begin(BusFlags), std::end(BusFlags), [&](const char* flag) {
                           return item.option == flag;
                       }) != std::end(BusFlags);
    if (!known && item.option != "--baud") return false;
    if (item.option == "--baud") {
        const auto baud = WholeNumber(item.value);
        if (!baud || *baud < 1 || *baud > 100000000) error = "--baud takes a whole number from 1 to 100000000";
        else request.bus.baud = std::int32_t(*baud);
        return true;
    }
    std::string keyword = item.option.substr(2);
    for (char& c : keyword) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const SettingWord& word : SettingWords()) {
        if (word.keyword != keyword) continue;
        std::string value = item.value;
        if (!word.keepsCase)
            for (char& c : value) c = char(std::toupper(static_cast<unsigned char>(c)));
        Settings settings;
        settings.bus = request.bus;
        if (!word.set(settings, value)) error = item.option + " takes " + std::string(word.allowed);
        else request.bus = settings.bus;
        return true;
    }
    return false;
}

int UsageError(const std::string& reason) {
    std::fprintf(stderr, "serialdots-render: %s\n%s\n", reason.c_str(), Usage);
    return ExitUsage;
}

// Fills the request; an empty result means it is complete, else the reason.
std::string ReadRequest(const std::vector<CommandLineItem>& items, RenderRequest& request) {
    int inputs = 0;
    GeometryFlags geometry;
    std::string error;
    for (const CommandLineItem& item : items) {
        if (geometry.Take(item, error)) {
            if (!error.empty()) return error;
        } else if (TakeBusFlag(item, request, error)) {
            if (!error.empty()) return error;
        } else if (item.option == "--exact") {
            request.exact = true;
        } else if (item.option == "--receipts") {
            request.receipts = true;
        } else if (item.option == "--guesses") {
            request.guesses = true;
        } else if (item.option == "--frame") {
            const auto bytes = WholeNumber(item.value);
            if (!bytes || *bytes < 1 || *bytes > MaxFrameBytes)
                return "--frame takes a whole number of bytes from 1 to 16777216";
            request.frames.bytes = *bytes;
        } else if (item.option == "--sync") {
            const auto marker = MarkerFromHex(item.value);
            if (!marker) return "--sync takes an even number of hex digits, 2 to 32 (as 55AA)";
            request.frames.sync = *marker;
        } else if (item.option == "-o" || item.option == "--output") {
            request.output = item.value;
        } else if (!item.option.empty()) {
            return item.option + " goes with --panel NAME";
        } else if (++inputs > 1) {
            return "more than one input";
        } else {
            request.input = item.value;
        }
    }
    if (request.output.empty() && !request.guesses) return "no output file (-o OUT.png)";
    const auto resolved = geometry.Resolve(error);
    if (!resolved) return error;
    request.geometry = *resolved;
    if (request.frames.bytes == 0 && !request.frames.sync.empty()) return "--sync goes with --frame N";
    for (const CommandLineItem& item : items) {
        std::string keyword = item.option.size() > 2 ? item.option.substr(2) : "";
        for (char& c : keyword) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (keyword == "BUS" || keyword == "SPEED") continue;
        if (const char* with = CaptureWordGoesWith(keyword, request.bus.bus)) {
            std::string flags = with;
            for (std::size_t at; (at = flags.find("BUS=")) != std::string::npos;) flags.replace(at, 4, "--bus ");
            return item.option + " goes with " + flags;
        }
    }
    if (request.bus.bus != capture::Bus::Uart && request.bus.baud != capture::BusOptions{}.baud)
        return "--baud goes with --bus UART";
    if (request.receipts && !IsRollLayout(request.geometry.layout) && request.geometry.layout != Layout::Auto)
        return "--receipts goes with --layout ESCPOS or STAR (or AUTO)";
    if (request.guesses && (request.frames.bytes > 0 || IsPrinterLayout(request.geometry.layout)))
        return "--guesses takes one burst of a bit image or frame buffer, not --frame or --layout ESCPOS";
    if (request.geometry.layout == Layout::Auto && (request.exact || request.frames.bytes > 0 || request.guesses))
        return "--layout AUTO draws one printer job as its language's layout does: --exact, --frame and --guesses do "
               "not go with it";
    if (IsLabelLayout(request.geometry.layout) && (request.exact || request.frames.bytes > 0))
        return std::string("--layout ") + LayoutName(request.geometry.layout) +
               " draws every label one dot a pixel at --scale: --exact and --frame do not go with it";
    if (request.frames.bytes > 0 && request.exact) return "--exact and --frame do not go together";
    if (request.frames.bytes > 0 && request.geometry.skip >= request.frames.bytes)
        return "--frame takes more bytes than --skip drops from each frame";
    return "";
}


// One pixel per dot (or pixel, in full colour); nothing when the picture
// would be absurdly large.
std::string DrawExact(const std::string& burst, const Geometry& geometry) {
    Geometry onePixel = geometry;
    onePixel.scale = 1;
    const std::uint64_t bytes = burst.size() - std::min<std::uint64_t>(std::uint64_t(geometry.skip), burst.size());
    if (DotRowsReached(onePixel, bytes) * geometry.width > MaxExactPixels) return "";
    return ExactPicture(burst, geometry);
}

// The recorded stream printed to its end on a fresh printer, its rows kept
// as far as a picture may reach.
struct PrintedRoll {
    Geometry geometry;
    long long pixelsPerRow;
    EscPosPrinter printer;
};

PrintedRoll PrintRoll(const std::string& stream, const RenderRequest& request) {
    Geometry geometry = request.geometry;
    if (request.exact) geometry.scale = 1;
    const DotCell cell = CellOf(geometry);
    const long long perRow = (long long)geometry.width * cell.pitchX * cell.pitchY;
    PrintedRoll roll{geometry, perRow, EscPosPrinter(RollLanguageOf(geometry), geometry.width, MaxExactPixels / perRow)};
    std::string_view bytes = stream;
    bytes.remove_prefix(std::size_t(std::min<std::uint64_t>(std::uint64_t(geometry.skip), bytes.size())));
    roll.printer.Feed(bytes);
    roll.printer.EndOfStream();
    // What the printer refused or clamped, as the program says it.
    for (const std::string& notice : roll.printer.TakeNotices()) std::fprintf(stderr, "serialdots-render: %s\n", notice.c_str());
    if (roll.printer.Language() == RollLanguage::Star)
        std::fprintf(stderr, "serialdots-render: %llu commands skipped\n", (unsigned long long)roll.printer.Skipped());
    return roll;
}

// Rows of the roll at the scale (one pixel per dot with --exact); nothing,
// with the reason, when it would be absurdly large.
std::string DrawRows(const PrintedRoll& roll, std::int64_t top, std::int64_t bottom, std::string& error) {
    if ((bottom - top) * roll.pixelsPerRow > MaxExactPixels) {
        error = "the page is " + std::to_string(bottom - top) + " dots tall: more than " +
                std::to_string(MaxExactPixels) + " pixels to draw";
        return "";
    }
    return EscPosRowsPixelBuffer(roll.printer.Rows(top, bottom - top), roll.geometry);
}

// What the input holds, as pieces with the times they arrived: a
// recording's, as replay delivers them, said on stderr, or a plain file as
// one piece. A recording this program does not play is an error, as it is
// for PORT=replay:.
// A capture's decoded pieces, each at its capture time, and what it found
// said on stderr as the program says it.
bool ReadCapture(const std::string& name, std::string file, const capture::BusOptions& bus,
                 std::vector<RecordedPiece>& pieces, std::string& error) {
    auto player = capture::CapturePlayer::Open(std::make_unique<std::istringstream>(std::move(file)), bus, error);
    if (!player) {
        error = name + ": " + error;
        return false;
    }
    while (auto piece = player->Next()) pieces.push_back(RecordedPiece{piece->atUs, std::move(piece->bytes)});
    std::fprintf(stderr, "serialdots-render: %s: %s\n", name.c_str(), player->Summary().c_str());
    return true;
}

bool ReadInput(const std::string& name, std::string file, std::vector<RecordedPiece>& pieces, std::string& error) {
    if (file.size() < sizeof RecordingMagic || std::memcmp(file.data(), RecordingMagic, sizeof RecordingMagic) != 0) {
        pieces.push_back(RecordedPiece{0, std::move(file)});
        return true;
    }
    std::istringstream in(std::move(file));
    RecordingReader reader(in);
    if (std::string reason = reader.ReadHeader(); !reason.empty()) {
        error = name + ": " + reason;
        return false;
    }
    std::size_t bytes = 0;
    while (auto piece = reader.Next()) {
        bytes += piece->bytes.size();
        pieces.push_back(std::move(*piece));
    }
    std::string said = name + ": a recording (RECORD=FILE): drawing the " + std::to_string(bytes) +
                       " bytes of its " + std::to_string(pieces.size()) + (pieces.size() == 1 ? " piece" : " pieces") +
                       ", not its own headers";
    // Where it stops, in the words replay says it in.
    if (reader.End() == RecordingEnd::Cut) said += "; " + reader.Problem() + ", left out";
    if (reader.End() == RecordingEnd::Broken) said += "; " + reader.Problem() + ": it and the rest left out";
    std::fprintf(stderr, "serialdots-render: %s\n", said.c_str());
    return true;
}

// Every complete frame of a recorded stream, in order: the program's own
// splitter, fed a byte at a time so that no frame is replaced by the next,
// each piece at the time it arrived, so that a pause cuts as it does live.
std::vector<std::string> FramesOf(const std::vector<RecordedPiece>& pieces, const FrameRule& rule) {
    FrameSplitter splitter(rule);
    std::vector<std::string> frames;
    for (const RecordedPiece& piece : pieces) {
        const auto ms = std::int64_t(piece.atUs / 1000);
        for (char byte : piece.bytes)
            if (splitter.Feed(std::string_view(&byte, 1), ms)) frames.push_back(*splitter.TakeNewest());
    }
    return frames;
}

// "out.png" -> "out-000007.png".
std::string NumberedName(const std::string& output, std::size_t number) {
    const bool png = output.size() >= 4 && output.compare(output.size() - 4, 4, ".png") == 0;
    char digits[32];
    std::snprintf(digits, sizeof digits, "-%06zu", number);
    return (png ? output.substr(0, output.size() - 4) : output) + digits + ".png";
}

bool WritePng(const std::string& picture, const std::string& output) {
    const std::string png = picture.empty() ? "" : PixelBufferToPng(picture);
    std::string error;
    if (png.empty()) {
        std::fprintf(stderr, "serialdots-render: %s: cannot encode the picture as PNG\n", output.c_str());
        return false;
    }
    if (!WriteWholeFile(output, png, error)) {
        std::fprintf(stderr, "serialdots-render: %s\n", error.c_str());
        return false;
    }
    return true;
}

// --receipts: every receipt, cut to cut, and the last one when anything
// printed after the last cut.
int RenderReceipts(const PrintedRoll& roll, const RenderRequest& request) {
    std::vector<EscPosReceipt> receipts = roll.printer.CutReceipts();
    const EscPosReceipt open = roll.printer.OpenReceipt();
    if (open.bottom > open.top) receipts.push_back(open);
    for (std::size_t i = 0; i < receipts.size(); ++i) {
        std::string error;
        const std::string picture = DrawRows(roll, receipts[i].top, receipts[i].bottom, error);
        if (!error.empty()) {
            std::fprintf(stderr, "serialdots-render: %s\n", error.c_str());
            return ExitIoError;
        }
        if (!WritePng(picture, NumberedName(request.output, i + 1))) return ExitIoError;
    }
    std::fprintf(stderr, "serialdots-render: %zu receipts\n", receipts.size());
    return 0;
}

// --layout ZPL: every label, in order; the one the input left open too,
// said to be incomplete.
int RenderLabels(const std::string& stream, const RenderRequest& request) {
    const PrintedLabels printed = PrintLabels(stream, request.geometry);
    for (const std::string& notice : printed.notices) std::fprintf(stderr, "serialdots-render: %s\n", notice.c_str());
    for (std::size_t i = 0; i < printed.labels.size(); ++i) {
        const PrintedLabel& label = printed.labels[i];
        const std::string name = NumberedName(request.output, i + 1);
        if (!WritePng(LabelPicture(label, request.geometry), name)) return ExitIoError;
        if (const std::int64_t rows = LabelPictureRows(label, request.geometry); rows < label.dots.Down())
            std::fprintf(stderr, "serialdots-render: %s: a label of %lld rows drawn cut to its first %lld (at most %lld bytes of pixels a picture)\n",
                         name.c_str(), static_cast<long long>(label.dots.Down()), static_cast<long long>(rows),
                         static_cast<long long>(LabelPictureBytes));
    }
    std::fprintf(stderr, "serialdots-render: %zu labels, %llu commands skipped\n", printed.labels.size(),
                 static_cast<unsigned long long>(printed.skipped));
    return 0;
}

int RenderFrames(const std::vector<RecordedPiece>& stream, const RenderRequest& request) {
    const std::vector<std::string> frames = FramesOf(stream, request.frames);
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (!WritePng(DrawPicture(frames[i], FrameGeometry(request.geometry)), NumberedName(request.output, i + 1)))
            return ExitIoError;
    std::fprintf(stderr, "serialdots-render: %zu frames of %lld bytes\n", frames.size(),
                 static_cast<long long>(request.frames.bytes));
    return 0;
}

// --guesses: the three likeliest geometries, best first, each as its words
// and how sure the guess is.
int ListGuesses(const std::string& burst, const Geometry& given) {
    const auto guesses = GuessGeometry(burst, given, 3);
    if (guesses.empty()) {
        std::fprintf(stderr, "serialdots-render: too few bytes to guess from\n");
        return ExitIoError;
    }
    for (const GeometryGuess& guess : guesses) {
        std::printf("%s  (%.0f%% sure)\n", GeometryWordsText(guess.geometry).c_str(), 100 * guess.confidence);
    }
    return 0;
}

// --panel: the stream is a driver's packets; the picture is the panel's
// glass as its controller lights it at the stream's end (with --frames,
// after every packet that changed it, as OUT-000001.png, ...).
int RenderPanel(const std::vector<CommandLineItem>& items) {
    std::vector<CommandLineItem> rest;
    std::string error;
    const auto request = ReadPanelFlags(items, rest, error);
    if (!request) return UsageError(error);
    bool exact = false, frames = false;
    std::string input = "-", output;
    int inputs = 0;
    for (const CommandLineItem& item : rest) {
        if (item.option == "--exact") exact = true;
        else if (item.option == "--frames") frames = true;
        else if (item.option == "-o" || item.option == "--output") output = item.value;
        else if (!item.option.empty()) return UsageError(item.option + " does not go with --panel");
        else if (++inputs > 1) return UsageError("more than one input");
        else input = item.value;
    }
    if (output.empty()) return UsageError("no output file (-o OUT.png)");
    std::string file;
    std::vector<RecordedPiece> pieces;
    if (!ReadWholeFile(input, file, error) || !ReadInput(input, std::move(file), pieces, error)) {
        std::fprintf(stderr, "serialdots-render: %s\n", error.c_str());
        return ExitIoError;
    }
    const PanelWords& w = request->panel;
    Panel panel(*FindPanel(w.name), PanelOptions{w.width, w.height, w.xoff, w.yoff, w.rotate});
    auto draw = [&] {
        return exact ? ExactPanelPicture(panel) : DrawPanelPicture(panel, request->scale, SurfaceWidth, SurfaceHeight);
    };
    std::size_t updates = 0;
    bool failed = false;
    // An update as the program makes it (Panel::TakeUpdated): a frame's
    // write in several packets is one, a write cut short shown once the
    // line is quiet.
    auto packetEnd = [&] {
        if (!panel.TakeUpdated() || !frames || failed) return;
        failed = !WritePng(draw(), NumberedName(output, ++updates));
    };
    std::uint64_t lastUs = 0;
    for (const RecordedPiece& piece : pieces) {
        // A recording's pauses are the line going quiet, as they are live.
        if (piece.atUs - lastUs > std::uint64_t(request->gapMs) * 1000) {
            panel.Quiet();
            packetEnd();
        }
        lastUs = piece.atUs;
        const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(piece.bytes.data()), piece.bytes.size());
        if (const auto framing = panel.Feed(bytes, packetEnd))
            std::fprintf(stderr, "serialdots-render: %s\n", FramingErrorText(*framing).c_str());
        if (failed) return ExitIoError;
    }
    panel.Settle();  // the stream's end: the line quiet
    packetEnd();
    if (failed) return ExitIoError;
    if (const std::string unknown = panel.UnknownText(); !unknown.empty())
        std::fprintf(stderr, "serialdots-render: %s\n", unknown.c_str());
    if (frames) {
        std::fprintf(stderr, "serialdots-render: %zu updates\n", updates);
        return 0;
    }
    return WritePng(draw(), output) ? 0 : ExitIoError;
}

// PIXEL=JPEG, PNG, BMP: every picture file the stream holds, found by its
// markers as the program finds them, each that decodes as OUT-000001.png
// and on (one pixel a pixel with --exact); the corrupt ones counted. A
// stream without one good picture is a failure.
int RenderPictureFiles(const std::vector<RecordedPiece>& stream, const RenderRequest& request) {
    FrameRule rule;
    rule.byMarkers = request.geometry.pixel;
    FrameSplitter splitter(rule);
    std::size_t drawn = 0;
    std::uint64_t undecoded = 0;
    const Geometry geometry = FrameGeometry(request.geometry);
    auto draw = [&](const std::string& frame) {
        std::string why;
        std::optional<std::string> picture;
        if (request.exact) {
            picture = ExactCompressedPicture(frame, geometry, why);
        } else if (auto painting = RedrawCompressedPicture(frame, geometry, Painting{}, why)) {
            picture = std::move(painting->pixels);
        }
        if (!picture) {
            ++undecoded;
            std::fprintf(stderr, "serialdots-render: a corrupt %s frame: %s\n", RuleOf(geometry.pixel).name.data(),
                         why.c_str());
            return true;
        }
        return WritePng(*picture, NumberedName(request.output, ++drawn));
    };
    for (const RecordedPiece& piece : stream)
        for (char byte : piece.bytes)
            if (splitter.Feed(std::string_view(&byte, 1), 0) && !draw(*splitter.TakeNewest())) return ExitIoError;
    const FrameCounts counts = splitter.CountsAtEnd();
    std::fprintf(stderr, "serialdots-render: %zu %s pictures, %llu corrupt, %llu cut short\n", drawn,
                 RuleOf(geometry.pixel).name.data(), static_cast<unsigned long long>(counts.corrupt + undecoded),
                 static_cast<unsigned long long>(counts.cutShort));
    return drawn > 0 ? 0 : ExitIoError;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("%s\n\nDraws the burst in INPUT (standard input for - or none) as serialdots shows it,\n"
                    "600 x 480 pixels, and writes it to OUT.png. The geometry flags are the program's\n"
                    "words (serialdots --help); layout VERT is the default.\n\n%s"
                    "  --exact           one pixel per dot: as wide as the bands (--width) and as\n"
                    "                    tall as the burst reaches, for golden pictures of firmware\n"
                    "  --frame N         INPUT is a recorded stream of N-byte frames (serialdots\n"
                    "                    FRAME=N): every frame as OUT-000001.png, OUT-000002.png, ...\n"
                    "  --sync HEX        with --frame: each frame follows this marker (SYNC=HEX)\n"
                    "  --guesses         no picture: the three likeliest geometries of the burst,\n"
                    "                    best first, as the program's words and how sure each is\n"
                    "                    (--layout GUESS draws the first, naming it on stderr)\n"
                    "\nWith --pixel JPEG, PNG or BMP, INPUT is a stream of picture files, each found by\n"
                    "its own markers (serialdots PIXEL=JPEG): every one that decodes as\n"
                    "OUT-000001.png, ..., the corrupt ones counted.\n"
                    "\nWith --layout ESCPOS the input is a receipt printer's command stream and the\n"
                    "PNG is the whole roll it prints, --width dots wide (576) at --scale (1), as tall\n"
                    "as it prints.\n"
                    "  --receipts        with --layout ESCPOS: every receipt (cut to cut) as\n"
                    "                    OUT-000001.png, OUT-000002.png, ...\n"
                    "\nWith --layout STAR the input is a Star receipt printer's stream (StarPRNT or\n"
                    "Star Line Mode), drawn on the same roll as ESCPOS, --receipts too; the commands\n"
                    "it skipped are counted on stderr.\n"
                    "\nWith --layout ZPL the input is a label printer's command stream (ZPL II) and\n"
                    "every label from ^XA to ^XZ is one PNG, OUT-000001.png, OUT-000002.png, ..., one\n"
                    "printer dot a pixel (--scale) at --dpi (203, 300 or 600), 4 x 6 inches unless\n"
                    "its ^PW and ^LL (or --width) say otherwise. --layout EPL (EPL2) and --layout TSPL\n"
                    "likewise: every label from N or CLS to its P or PRINT one PNG, as its q and Q or\n"
                    "its SIZE (or --width) size it.\n"
                    "\nWith --layout DYMO the input is a DYMO LabelWriter's raster lines (SYN and ETB\n"
                    "lines, ESC B, ESC D, ESC L) and every label to its ESC E or ESC G is one PNG, as\n"
                    "wide as the print head, --width dots (672).\n"
                    "\nWith --layout CPCL the input is a mobile printer's CPCL stream and every label\n"
                    "from its ! header to PRINT is one PNG, --width dots wide (4 inches at --dpi)\n"
                    "unless its PAGE-WIDTH says otherwise.\n"
                    "\nWith --layout AUTO the input is one printer job in any language the program's\n"
                    "POS=AUTO knows: its first bytes say which, and it is drawn as that language's\n"
                    "layout draws it (--receipts for a receipt's); a job in no language known, or in\n"
                    "one this build does not draw, is said and drawn not at all (exit code 1).\n"
                    "\nA recording made with serialdots RECORD=FILE is drawn as the bytes it holds\n"
                    "(its pieces, cut into frames at its pauses with --frame), not its headers.\n"
                    "\nWith --bus the input is a logic analyzer's capture (a sigrok session .sr, a VCD\n"
                    "or the analyzer's CSV export), decoded as serialdots PORT=capture:INPUT BUS=...\n"
                    "decodes it; the flags --clk, --mosi, --cs, --dc, --scl, --sda, --tx, --cpol,\n"
                    "--cpha, --addr take the values of the words of those names, --baud UART's speed\n"
                    "(115200). UART gives its bytes; SPI, SPI9 and I2C their data bytes.\n"
                    "\nWith --panel NAME (serialdots PANEL=NAME) the input is a display driver's\n"
                    "commands and data in packets (BUS=PACKETS) and the PNG the panel's glass as its\n"
                    "controller lights it at the end of the stream, on the 600 x 480 raster at\n"
                    "--scale (as large as fits without); --width and --height are the glass's.\n"
                    "  --xoff N, --yoff N  where the glass lies in the controller's RAM (XOFF, YOFF)\n"
                    "  --rotate 90|180|270 the module mounted turned (ROTATE)\n"
                    "  --gap MS          a recording's pause that ends a framing error's skip (GAP)\n"
                    "  --exact           one pixel a glass pixel\n"
                    "  --frames          every update: OUT-000001.png, OUT-000002.png, ...\n",
                    Usage, GeometryFlagsHelp().c_str());
        return 0;
    }
    std::vector<CommandLineItem> items;
    std::string error;
    RenderRequest request;
    std::vector<std::string> withValue = GeometryFlagsWithValue(), flags = GeometryFlagsWithoutValue();
    withValue.insert(withValue.end(), {"-o", "--output", "--frame", "--sync", "--baud"});
    withValue.insert(withValue.end(), std::begin(BusFlags), std::end(BusFlags));
    flags.push_back("--exact");
    flags.push_back("--receipts");
    flags.push_back("--guesses");
    for (const std::string& flag : PanelFlagsWithValue()) withValue.push_back(flag);
    flags.push_back("--frames");
    if (!ReadCommandLine(argc, argv, withValue, flags, items, error)) return UsageError(error);
    if (PanelRequested(items)) return RenderPanel(items);
    if (const std::string reason = ReadRequest(items, request); !reason.empty()) return UsageError(reason);

    std::string file;
    std::vector<RecordedPiece> pieces;
    const bool read = ReadWholeFile(request.input, file, error) &&
                      (request.bus.bus != capture::Bus::None
                           ? ReadCapture(request.input, std::move(file), request.bus, pieces, error)
                           : ReadInput(request.input, std::move(file), pieces, error));
    if (!read) {
        std::fprintf(stderr, "serialdots-render: %s\n", error.c_str());
        return ExitIoError;
    }
    if (request.frames.bytes > 0) return RenderFrames(pieces, request);
    if (CompressedFormat(RuleOf(request.geometry.pixel))) return RenderPictureFiles(pieces, request);
    // One burst: every piece's bytes in order (a plain file's, not copied).
    std::string burst = pieces.size() == 1 ? std::move(pieces[0].bytes) : std::string();
    if (pieces.size() > 1)
        for (RecordedPiece& piece : pieces) burst += std::exchange(piece.bytes, {});
    if (request.guesses) return ListGuesses(burst, request.geometry);
    // The guess is said with its words, as the window shows them.
    if (request.geometry.guess) {
        const Geometry guessed = PictureGeometry(burst, request.geometry);
        std::fprintf(stderr, "serialdots-render: guessed %s\n", GeometryWordsText(guessed).c_str());
        request.geometry = guessed;
    }
    // A printer's job in any language: drawn as its language's layout draws it.
    if (request.geometry.layout == Layout::Auto) {
        const LanguageVerdict verdict = DetectLanguage(burst, true);
        if (verdict.state != LanguageVerdict::State::Known) {
            std::fprintf(stderr, "serialdots-render: not a printer language serialdots knows (first bytes: %s)\n",
                         FirstBytesText(burst).c_str());
            return ExitIoError;
        }
        const auto layout = LayoutOfLanguage(verdict.language);
        if (!layout) {
            std::fprintf(stderr, "serialdots-render: %s, which this build does not draw\n", LanguageName(verdict.language));
            return ExitIoError;
        }
        std::fprintf(stderr, "serialdots-render: the job speaks %s\n", LanguageName(verdict.language));
        request.geometry = PrinterJobGeometry(*layout, request.geometry);
    }
    std::string why, picture;
    if (IsLabelLayout(request.geometry.layout)) return RenderLabels(burst, request);
    if (IsRollLayout(request.geometry.layout)) {
        const PrintedRoll roll = PrintRoll(burst, request);
        if (request.receipts) return RenderReceipts(roll, request);
        picture = DrawRows(roll, 0, roll.printer.Height(), why);
    } else {
        picture = request.exact ? DrawExact(burst, request.geometry) : DrawPicture(burst, request.geometry);
    }
    if (!why.empty()) {
        std::fprintf(stderr, "serialdots-render: %s\n", why.c_str());
        return ExitIoError;
    }
    return WritePng(picture, request.output) ? 0 : ExitIoError;
}
