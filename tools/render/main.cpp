// serialdots-render: draws a burst exactly as the program's surface shows it
// and writes the 600 x 480 picture as a PNG, for golden-image tests; with
// --exact, one pixel per dot, as wide as the bands and as tall as the burst.
//   serialdots-render [GEOMETRY FLAGS] [--exact] [INPUT|-] -o OUT.png
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "display/pixel_buffer.h"
#include "display/png.h"
#include "display/surface.h"
#include "display/escpos.h"
#include "display/geometry_dots.h"
#include "file_io.h"
#include "geometry_flags.h"

namespace {

constexpr const char* Usage =
    "usage: serialdots-render [--layout VERT|HORZ|ROWS|ESCPOS] [--width N] [--height N] [--bits LSB|MSB]\n"
    "                         [--invert] [--scale N] [--skip N] [--exact] [INPUT|-] -o OUT.png";
constexpr int ExitIoError = 1;
constexpr int ExitUsage = 2;

// Guards the allocation of an --exact picture of an absurd size.
constexpr long long MaxExactPixels = 1LL << 26;

struct RenderRequest {
    Geometry geometry;
    bool exact = false;
    std::string input = "-";
    std::string output;
};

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
        } else if (item.option == "--exact") {
            request.exact = true;
        } else if (item.option == "-o" || item.option == "--output") {
            request.output = item.value;
        } else if (++inputs > 1) {
            return "more than one input";
        } else {
            request.input = item.value;
        }
    }
    if (request.output.empty()) return "no output file (-o OUT.png)";
    const auto resolved = geometry.Resolve(error);
    if (!resolved) return error;
    request.geometry = *resolved;
    return "";
}

// The same path the program takes for a burst: a 600 x 480 surface, drawn
// by DrawBurst, read back as a PixelBuffer.
std::string DrawOnSurface(const std::string& burst, const Geometry& geometry) {
    CreateMemorySurface(SurfaceWidth, SurfaceHeight);
    ClearSurface(BackgroundColour);
    DrawBurst(burst, geometry);
    std::string buffer = ReadPixelBuffer();
    DestroyCurrentSurface();
    return buffer;
}

// One pixel per dot; nothing when the picture would be absurdly large.
std::string DrawExact(const std::string& burst, const Geometry& geometry) {
    Geometry onePixel = geometry;
    onePixel.scale = 1;
    const std::uint64_t bytes = burst.size() - std::min<std::uint64_t>(std::uint64_t(geometry.skip), burst.size());
    if (DotRowsReached(onePixel, bytes) * geometry.width > MaxExactPixels) return "";
    return ExactPixelBuffer(burst, geometry);
}

// The whole printed page at the scale (one pixel per dot with --exact);
// nothing, with the reason, when it would be absurdly large.
std::string DrawPage(const std::string& burst, const RenderRequest& request, std::string& error) {
    Geometry geometry = request.geometry;
    if (request.exact) geometry.scale = 1;
    const DotCell cell = CellOf(geometry);
    const long long perRow = (long long)geometry.width * cell.pitchX * cell.pitchY;
    const EscPosPage page = PrintEscPos(burst, geometry, MaxExactPixels / perRow);
    if (page.height * perRow > MaxExactPixels) {
        error = "the page is " + std::to_string(page.height) + " dots tall: more than " +
                std::to_string(MaxExactPixels) + " pixels to draw";
        return "";
    }
    return EscPosPixelBuffer(page, geometry);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("%s\n\nDraws the burst in INPUT (standard input for - or none) as serialdots shows it,\n"
                    "600 x 480 pixels, and writes it to OUT.png. The geometry flags are the program's\n"
                    "words (serialdots --help); layout VERT is the default.\n\n%s"
                    "  --exact           one pixel per dot: as wide as the bands (--width) and as\n"
                    "                    tall as the burst reaches, for golden pictures of firmware\n"
                    "\nWith --layout ESCPOS the burst is a receipt printer's command stream and the\n"
                    "PNG is the whole printed page, --width dots wide (576) at --scale (1), as tall\n"
                    "as it prints.\n",
                    Usage, GeometryFlagsHelp().c_str());
        return 0;
    }
    std::vector<CommandLineItem> items;
    std::string error;
    RenderRequest request;
    std::vector<std::string> withValue = GeometryFlagsWithValue(), flags = GeometryFlagsWithoutValue();
    withValue.insert(withValue.end(), {"-o", "--output"});
    flags.push_back("--exact");
    if (!ReadCommandLine(argc, argv, withValue, flags, items, error)) return UsageError(error);
    if (const std::string reason = ReadRequest(items, request); !reason.empty()) return UsageError(reason);

    std::string burst;
    if (!ReadWholeFile(request.input, burst, error)) {
        std::fprintf(stderr, "serialdots-render: %s\n", error.c_str());
        return ExitIoError;
    }
    std::string why;
    const std::string picture = request.geometry.layout == Layout::EscPos ? DrawPage(burst, request, why)
                                : request.exact                           ? DrawExact(burst, request.geometry)
                                                                          : DrawOnSurface(burst, request.geometry);
    if (!why.empty()) {
        std::fprintf(stderr, "serialdots-render: %s\n", why.c_str());
        return ExitIoError;
    }
    const std::string png = PixelBufferToPng(picture);
    if (png.empty()) {
        std::fprintf(stderr, "serialdots-render: %s: cannot encode the picture as PNG\n", request.output.c_str());
        return ExitIoError;
    }
    if (!WriteWholeFile(request.output, png, error)) {
        std::fprintf(stderr, "serialdots-render: %s\n", error.c_str());
        return ExitIoError;
    }
    return 0;
}
