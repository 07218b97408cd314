// serialdots-send: turns a picture into the bytes of a dot layout and sends
// them as one burst to a serial port or a pseudo-terminal.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "burst_encoding.h"
#include "colour_picture.h"
#include "command_line.h"
#include "display/pixel_buffer.h"
#include "escpos_encoding.h"
#include "file_io.h"
#include "geometry_flags.h"
#include "line.h"
#include "panel/panel_stream.h"
#include "panel_flags.h"
#include "picture_file.h"
#include "test_card.h"

namespace {

constexpr const char* Usage =
    "usage: serialdots-send [GEOMETRY FLAGS] [--columns] [--card | --raw FILE | PICTURE] "
    "(--port PATH [--baud N] | --pty | --out FILE) [--every SECONDS | --frames N [--fps F] [--size WxH]]";

constexpr const char* PanelUsage =
    "       serialdots-send --panel NAME [--width N] [--height N] [--xoff N] [--yoff N] [--rotate 90|180|270]\n"
    "                       [--card | --raw FILE | PICTURE] (--port PATH [--baud N] | --pty | --out FILE)\n"
    "                       [--every SECONDS | --frames N [--fps F]]";

constexpr const char* Help =
    "Sends a picture to serialdots as one burst.\n"
    "\n"
    "What to send (the test card when none is given):\n"
    "  PICTURE           a PNG or PBM file; dark pixels are dots; a picture larger\n"
    "                    than the raster the window shows (300 x 120 dots in the\n"
    "                    default geometry) is scaled down to fit; with --pixel\n"
    "                    other than MONO, in its colours (grey: dark is the full level)\n"
    "  --raw FILE        the bytes of FILE as they are (- for standard input)\n"
    "  --card            the test card: frame, checkerboards, diagonals, text;\n"
    "                    with --pixel other than MONO also colour bars and a ramp\n"
    "\n"
    "In which geometry (the program's words, see serialdots --help; the default\n"
    "is today's: --layout VERT, byte i is dot column i/30, dot rows (i%%30)*8..+7;\n"
    "--layout HORZ: byte i is dot column i%%300, dot rows (i/300)*8..+7):\n"
    "%s"
    "  --columns         with --layout ESCPOS: ESC * 24-dot bands instead of GS v 0\n"
    "\n"
    "With --layout ESCPOS the picture goes as a receipt printer's command stream:\n"
    "ESC @, then GS v 0 raster blocks (or, with --columns, ESC 3 24 and ESC * 33\n"
    "bands each ended by a line feed); a picture wider than --width (576) dots is\n"
    "scaled down to fit the paper.\n"
    "\n"
    "Where to send it:\n"
    "  --port PATH       a serial port, set raw at --baud (default 115200), 8N1\n"
    "  --pty             a new pseudo-terminal: its path is the first line of the\n"
    "                    output; the burst goes once a reader has opened it\n"
    "  --out FILE        the bytes into FILE (- for standard output)\n"
    "  --every SECONDS   send again every SECONDS (with --port or --pty)\n"
    "\n"
    "A moving test pattern, for serialdots FRAME=n (the frame's size in bytes\n"
    "is told on the error output):\n"
    "  --frames N        N frames of the test card scrolling left one dot a frame\n"
    "  --fps F           frames a second (default 30); --out writes them at once\n"
    "  --size WxH        the pattern's size in dots (default: the raster's)\n"
    "\n"
    "Examples:\n"
    "  serialdots-send --pty --every 2            # then: serialdots PORT=<path>\n"
    "  serialdots-send --port /dev/ttyUSB0 --baud 921600 --layout HORZ logo.png\n"
    "  serialdots-send --out card.bin && serialdots-render card.bin -o card.png\n"
    "  serialdots-send --layout HORZ --width 128 --scale 4 --pty    # a 128 x 64 OLED\n"
    "  serialdots-send --layout HORZ --width 128 --size 128x64 --frames 600 --fps 30 --pty\n"
    "      # then: serialdots PORT=<path> POS=HORZ WIDTH=128 SCALE=4 FRAME=1024\n"
    "  serialdots-send --layout ROWS --pixel RGB565 --width 320 --size 320x240 --frames 600 --fps 60 --pty\n"
    "      # then: serialdots PORT=<path> POS=ROWS PIXEL=RGB565 WIDTH=320 FRAME=153600\n"
    "\n"
    "As a display driver would (--panel NAME, serialdots PANEL=NAME): the panel's\n"
    "setup (its orientation, display on), then a window over the glass and the\n"
    "picture's data, in packets (a tag C or D, a 2-byte little-endian length, the\n"
    "bytes); --width and --height are the glass's (default: the common module's),\n"
    "--xoff and --yoff where it lies in RAM, --rotate how the module is mounted; the\n"
    "picture is scaled down to fit the glass when larger. With --frames N, the\n"
    "moving test card as N full-window updates (the setup once, first).\n"
    "  serialdots-send --panel ILI9341 --frames 900 --fps 30 --pty\n"
    "      # then: serialdots PORT=<path> PANEL=ILI9341\n";

constexpr int ExitIoError = 1;
constexpr int ExitUsage = 2;
constexpr long DefaultBaud = 115200;

enum class Source { Card, Raw, Picture };
enum class Target { None, Port, Pty, File };

struct SendRequest {
    Geometry geometry;
    Source source = Source::Card;
    std::string input;
    Target target = Target::None;
    std::string destination;
    long baud = DefaultBaud;
    bool baudGiven = false;
    double everySeconds = 0;
    bool columns = false;
    long frames = 0;  // the moving pattern: frames to send; 0: one picture
    double fps = 30;
    int width = 0, height = 0;  // --size; 0: the raster's
    std::string panel;  // --panel NAME; empty: a burst in the geometry
};

int UsageError(const std::string& reason) {
    std::fprintf(stderr, "serialdots-send: %s\n%s\n", reason.c_str(), Usage);
    return ExitUsage;
}

int IoError(const std::string& reason) {
    std::fprintf(stderr, "serialdots-send: %s\n", reason.c_str());
    return ExitIoError;
}

std::optional<double> PositiveNumber(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0) return std::nullopt;
    return value;
}

std::string SetSource(SendRequest& request, Source source, const std::string& input, int& sources) {
    if (++sources > 1) return "give one of --card, --raw FILE and PICTURE";
    request.source = source;
    request.input = input;
    return "";
}

std::string SetTarget(SendRequest& request, Target target, const std::string& destination) {
    if (request.target != Target::None) return "give one of --port, --pty and --out";
    request.target = target;
    request.destination = destination;
    return "";
}

std::string ReadItem(const CommandLineItem& item, SendRequest& request, int& sources, GeometryFlags& geometry) {
    const std::string& o = item.option;
    for (const std::string& flag : PanelFlagsWithValue())
        if (o == flag) return o + " goes with --panel NAME";
    if (std::string error; geometry.Take(item, error)) return error;
    if (o.empty()) return SetSource(request, Source::Picture, item.value, sources);
    if (o == "--card") return SetSource(request, Source::Card, "", sources);
    if (o == "--raw") return SetSource(request, Source::Raw, item.value, sources);
    if (o == "--port") return SetTarget(request, Target::Port, item.value);
    if (o == "--pty") return SetTarget(request, Target::Pty, "");
    if (o == "--columns") request.columns = true;
    if (o == "--out") return SetTarget(request, Target::File, item.value);
    if (o == "--baud") {
        const auto baud = PositiveNumber(item.value);
        // The range check comes first: a huge value does not fit a long.
        if (!baud || *baud > 1e9 || *baud != std::floor(*baud) || !IsKnownSpeed(long(*baud)))
            return "--baud " + item.value + " is not a speed the port can be set to";
        request.baud = long(*baud);
        request.baudGiven = true;
    } else if (o == "--frames") {
        const auto frames = PositiveNumber(item.value);
        if (!frames || *frames > 1e9 || *frames != std::floor(*frames))
            return "--frames needs a whole number of frames from 1 to 1000000000";
        request.frames = long(*frames);
    } else if (o == "--fps") {
        const auto fps = PositiveNumber(item.value);
        if (!fps || *fps > 10000) return "--fps needs a number of frames a second above 0, at most 10000";
        request.fps = *fps;
    } else if (o == "--size") {
        int w = 0, h = 0;
        char x = 0, end = 0;
        if (std::sscanf(item.value.c_str(), "%d%c%d%c", &w, &x, &h, &end) != 3 || (x != 'x' && x != 'X') || w < 1 ||
            h < 1 || w > 4096 || h > 4096)
            return "--size needs WxH, each from 1 to 4096 dots (as 128x64)";
        request.width = w;
        request.height = h;
    } else if (o == "--every") {
        const auto seconds = PositiveNumber(item.value);
        if (!seconds || *seconds > 86400) return "--every needs a number of seconds above 0";
        request.everySeconds = *seconds;
    }
    return "";
}

std::string ReadRequest(const std::vector<CommandLineItem>& items, SendRequest& request) {
    int sources = 0;
    GeometryFlags geometry;
    for (const CommandLineItem& item : items)
        if (std::string reason = ReadItem(item, request, sources, geometry); !reason.empty()) return reason;
    std::string error;
    const auto resolved = geometry.Resolve(error);
    if (!resolved) return error;
    request.geometry = *resolved;
    if (request.geometry.guess) return "--layout GUESS is for drawing what came (serialdots-render); say how to send";
    if (IsLabelLayout(request.geometry.layout))
        return std::string("--layout ") + LayoutName(request.geometry.layout) +
               " is not one serialdots-send sends: a label printer's stream comes from its driver or a label "
               "generator";
    if (request.geometry.layout == Layout::Star)
        return "--layout STAR is not one serialdots-send sends: a Star printer's stream comes from its driver or an "
               "encoder (send ESC/POS with --layout ESCPOS)";
    if (request.geometry.layout == Layout::Auto)
        return "--layout AUTO is for drawing what came (serialdots-render): say which printer's stream to send, "
               "--layout ESCPOS";
    if (request.columns && request.geometry.layout != Layout::EscPos) return "--columns goes with --layout ESCPOS";
    if (request.target == Target::None) return "say where to send: --port PATH, --pty or --out FILE";
    if (request.baudGiven && request.target != Target::Port) return "--baud goes with --port";
    if (request.everySeconds > 0 && request.target == Target::File) return "--every goes with --port or --pty";
    if (request.frames == 0) return "";
    if (request.source != Source::Card) return "--frames sends the moving test card, not a picture";
    if (request.everySeconds > 0) return "--every and --frames do not go together";
    return "";
}

bool ForPrinter(const SendRequest& request) { return request.geometry.layout == Layout::EscPos; }
bool InColour(const SendRequest& request) { return request.geometry.pixel != PixelFormat::Mono; }

std::string Encode(const SendRequest& request, const DotPicture& picture) {
    if (ForPrinter(request))
        return EncodePrinterStream(picture, request.columns ? PrinterImages::Columns : PrinterImages::Raster);
    return EncodeBurst(picture, request.geometry);
}

// The largest picture sent: the raster the window shows, or for a printer
// the paper's width and a long receipt; in a grey or colour format the
// raster at SCALE (at one pixel a pixel without), no wider than the rows.
std::pair<int, int> PictureLimit(const SendRequest& request) {
    if (ForPrinter(request)) return {request.geometry.width, MaxPrinterPictureRows};
    if (InColour(request)) {
        const int scale = std::max(request.geometry.scale, 1);
        return {std::min(request.geometry.width, SurfaceWidth / scale), SurfaceHeight / scale};
    }
    return TestCardSize(request.geometry);
}

// The frames of the moving pattern, all of the same size.
std::vector<std::string> MakeFrames(const SendRequest& request) {
    auto [width, height] = TestCardSize(request.geometry);
    if (request.width > 0) std::tie(width, height) = std::pair{request.width, request.height};
    std::vector<std::string> frames;
    // The pattern repeats after `width` frames: those are made once.
    const long count = std::min<long>(request.frames, width);
    if (InColour(request)) {
        const ColourPicture card = MakeColourTestCard(request.geometry, width, height);
        for (long k = 0; k < count; ++k) frames.push_back(EncodePixels(MovingCardFrame(card, int(k)), request.geometry));
        return frames;
    }
    const DotPicture card = MakeTestCard(request.geometry, width, height);
    for (long k = 0; k < count; ++k) frames.push_back(EncodeBurst(MovingCardFrame(card, int(k)), request.geometry));
    return frames;
}

// Frame k goes out at k / fps seconds after the first, whatever the writes
// took, so the rate does not drift.
template <typename Write>
bool SendFrames(const SendRequest& request, const std::vector<std::string>& frames, Write write) {
    const auto start = std::chrono::steady_clock::now();
    for (long k = 0; k < request.frames && !StopRequested(); ++k) {
        std::this_thread::sleep_until(start + std::chrono::duration<double>(double(k) / request.fps));
        if (!write(frames[std::size_t(k) % frames.size()])) return false;
    }
    return true;
}

void ReportFrames(const SendRequest& request, const std::vector<std::string>& frames, const std::string& where) {
    std::fprintf(stderr, "serialdots-send: %ld frames of %zu bytes (FRAME=%zu) at %g a second to %s\n", request.frames,
                 frames.front().size(), frames.front().size(), request.fps, where.c_str());
}

int SendFramesTo(const SendRequest& request, const std::vector<std::string>& frames) {
    std::string error;
    if (request.target == Target::File) {
        std::string all;
        for (long k = 0; k < request.frames; ++k) all += frames[std::size_t(k) % frames.size()];
        if (!WriteWholeFile(request.destination, all, error)) return IoError(error);
        ReportFrames(request, frames, request.destination);
        return 0;
    }
    if (request.target == Target::Port) {
        LineWriter line;
        if (!line.Open(request.destination, request.baud, error)) return IoError(error);
        if (!SendFrames(request, frames, [&](const std::string& f) { return line.Write(f, error); }))
            return IoError(error);
        ReportFrames(request, frames, request.destination);
        return 0;
    }
    PseudoTerminal terminal;
    if (!terminal.Open(error)) return IoError(error);
    std::printf("%s\n", terminal.Path().c_str());
    std::fflush(stdout);
    if (!terminal.WaitForReader()) return 0;
    if (!SendFrames(request, frames, [&](const std::string& f) { return terminal.Write(f, error); }))
        return IoError(error);
    ReportFrames(request, frames, terminal.Path());
    // Closing now would hang up the reader: wait until it is done.
    terminal.WaitWhileOpen(-1);
    return 0;
}

// A picture file in a grey or colour format, in its colours.
std::optional<std::string> ColourBurst(const SendRequest& request, const std::string& bytes, std::string& error) {
    const auto [columns, rows] = PictureLimit(request);
    const ColourPictureResult result = DecodeColourPicture(bytes, columns, rows);
    if (!result.picture) {
        error = request.input + ": " + result.error;
        return std::nullopt;
    }
    if (!result.note.empty()) std::fprintf(stderr, "serialdots-send: %s: %s\n", request.input.c_str(), result.note.c_str());
    return EncodePixels(*result.picture, request.geometry);
}

// The burst to send, or an I/O or format error.
std::optional<std::string> MakeBurst(const SendRequest& request, std::string& error) {
    if (request.source == Source::Card && InColour(request)) {
        const auto [width, height] = TestCardSize(request.geometry);
        return EncodePixels(MakeColourTestCard(request.geometry, width, height), request.geometry);
    }
    if (request.source == Source::Card) return Encode(request, MakeTestCard(request.geometry));
    std::string bytes;
    if (!ReadWholeFile(request.input, bytes, error)) return std::nullopt;
    if (request.source == Source::Raw) return bytes;
    if (InColour(request)) return ColourBurst(request, bytes, error);
    const auto [columns, rows] = PictureLimit(request);
    const PictureResult result = DecodePicture(bytes, columns, rows);
    if (!result.picture) {
        error = request.input + ": " + result.error;
        return std::nullopt;
    }
    if (!result.note.empty()) std::fprintf(stderr, "serialdots-send: %s: %s\n", request.input.c_str(), result.note.c_str());
    return Encode(request, *result.picture);
}

void ReportSent(const SendRequest& request, const std::string& burst, const std::string& where) {
    const std::string what = request.panel.empty() ? LayoutWord(request.geometry.layout) : "packets for " + request.panel;
    std::fprintf(stderr, "serialdots-send: sent %zu bytes (%s) to %s\n", burst.size(), what.c_str(), where.c_str());
}

long long EveryMs(const SendRequest& request) { return std::llround(request.everySeconds * 1000); }

// Writes the burst to the reader; false, with the reason told, when it
// could not go out whole.
bool SendOnce(const SendRequest& request, const std::string& burst, PseudoTerminal& terminal) {
    std::string error;
    if (!terminal.Write(burst, error)) {
        std::fprintf(stderr, "serialdots-send: %s\n", error.c_str());
        return false;
    }
    ReportSent(request, burst, terminal.Path());
    return true;
}

int SendToPty(const SendRequest& request, const std::string& burst) {
    PseudoTerminal terminal;
    std::string error;
    if (!terminal.Open(error)) return IoError(error);
    std::printf("%s\n", terminal.Path().c_str());
    std::fflush(stdout);
    const bool repeat = request.everySeconds > 0;
    // Each reader that opens the terminal gets the burst at once. Once: the
    // terminal stays open until the reader is done, since closing it would
    // hang up the reader. After a failed send, wait for the next reader.
    while (terminal.WaitForReader()) {
        bool sent = SendOnce(request, burst, terminal);
        if (!repeat || !sent) {
            terminal.WaitWhileOpen(-1);
            if (sent) return 0;
            continue;
        }
        while (sent && terminal.WaitWhileOpen(EveryMs(request)) == PseudoTerminal::Wait::Timeout)
            sent = SendOnce(request, burst, terminal);
    }
    return 0;
}

int SendToPortRepeatedly(const SendRequest& request, const std::string& burst) {
    std::string error;
    do {
        if (!SendToPort(request.destination, request.baud, burst, error)) return IoError(error);
        ReportSent(request, burst, request.destination);
        const auto until = EveryMs(request);
        for (long long waited = 0; waited < until && !StopRequested(); waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (request.everySeconds > 0 && !StopRequested());
    return 0;
}

int Send(const SendRequest& request, const std::string& burst) {
    std::string error;
    switch (request.target) {
    case Target::Pty: return SendToPty(request, burst);
    case Target::Port: return SendToPortRepeatedly(request, burst);
    default: return WriteWholeFile(request.destination, burst, error) ? 0 : IoError(error);
    }
}

// --panel: the picture (or card) on the panel's glass, as a driver sends it.
int SendPanel(const std::vector<CommandLineItem>& items) {
    std::vector<CommandLineItem> rest;
    std::string error;
    const auto panel = ReadPanelFlags(items, rest, error);
    if (!panel) return UsageError(error);
    SendRequest request;
    if (const std::string reason = ReadRequest(rest, request); !reason.empty()) return UsageError(reason);
    if (request.columns || request.width > 0) return UsageError("--columns and --size do not go with --panel");
    request.panel = panel->panel.name;
    const PanelWords& w = panel->panel;
    const PanelKind& kind = *FindPanel(w.name);
    const PanelOptions options{w.width, w.height, w.xoff, w.yoff, w.rotate};
    const PanelOptions glass = ResolvedOptions(kind, options);
    const bool turned = glass.rotate % 180 != 0;
    const int width = turned ? glass.height : glass.width, height = turned ? glass.width : glass.height;
    Geometry colour;
    colour.layout = Layout::Rows;
    colour.pixel = PixelFormat::Rgb888;
    colour.width = width;
    ColourPicture picture = MakeColourTestCard(colour, width, height);
    std::string stream = PanelSetupStream(kind, options);
    if (request.frames > 0) {
        std::vector<std::string> frames;
        for (long k = 0; k < std::min<long>(request.frames, width); ++k) {
            const ColourPicture frame = MovingCardFrame(picture, int(k));
            frames.push_back(PanelPictureStream(kind, options, frame.width, frame.height, frame.rgb));
        }
        frames.front() = stream + frames.front();
        StopOnSignals();
        return SendFramesTo(request, frames);
    }
    if (request.source == Source::Raw) {
        if (!ReadWholeFile(request.input, stream, error)) return IoError(error);
    } else {
        if (request.source == Source::Picture) {
            std::string bytes;
            if (!ReadWholeFile(request.input, bytes, error)) return IoError(error);
            const ColourPictureResult result = DecodeColourPicture(bytes, width, height);
            if (!result.picture) return IoError(request.input + ": " + result.error);
            if (!result.note.empty())
                std::fprintf(stderr, "serialdots-send: %s: %s\n", request.input.c_str(), result.note.c_str());
            picture = *result.picture;
        }
        stream += PanelPictureStream(kind, options, picture.width, picture.height, picture.rgb);
    }
    StopOnSignals();
    return Send(request, stream);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("%s\n%s\n\n", Usage, PanelUsage);
        std::printf(Help, GeometryFlagsHelp().c_str());
        return 0;
    }
    std::vector<CommandLineItem> items;
    std::string error;
    SendRequest request;
    std::vector<std::string> withValue = GeometryFlagsWithValue(), flags = GeometryFlagsWithoutValue();
    withValue.insert(withValue.end(), {"--raw", "--port", "--baud", "--out", "--every", "--frames", "--fps", "--size"});
    for (const std::string& flag : PanelFlagsWithValue()) withValue.push_back(flag);
    flags.insert(flags.end(), {"--card", "--pty", "--columns"});
    if (!ReadCommandLine(argc, argv, withValue, flags, items, error)) return UsageError(error);
    if (PanelRequested(items)) return SendPanel(items);
    if (const std::string reason = ReadRequest(items, request); !reason.empty()) return UsageError(reason);
    if (request.frames > 0) {
        StopOnSignals();
        return SendFramesTo(request, MakeFrames(request));
    }
    const auto burst = MakeBurst(request, error);
    if (!burst) return IoError(error);
    StopOnSignals();
    return Send(request, *burst);
}
