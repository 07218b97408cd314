// serialdots-render: draws a burst exactly as the program's surface shows it
// and writes the 600 x 480 picture as a PNG, for golden-image tests.
//   serialdots-render [--layout VERT|HORZ] [INPUT|-] -o OUT.png
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "burst_encoding.h"
#include "command_line.h"
#include "display/dots.h"
#include "display/pixel_buffer.h"
#include "display/png.h"
#include "display/surface.h"
#include "file_io.h"

namespace {

constexpr const char* Usage = "usage: serialdots-render [--layout VERT|HORZ] [INPUT|-] -o OUT.png";
constexpr int ExitIoError = 1;
constexpr int ExitUsage = 2;

struct RenderRequest {
    Layout layout = Layout::Vertical;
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
    for (const CommandLineItem& item : items) {
        if (item.option == "--layout") {
            const auto layout = ParseLayout(item.value);
            if (!layout) return "unknown layout \"" + item.value + "\" (VERT or HORZ)";
            request.layout = *layout;
        } else if (item.option == "-o" || item.option == "--output") {
            request.output = item.value;
        } else if (++inputs > 1) {
            return "more than one input";
        } else {
            request.input = item.value;
        }
    }
    if (request.output.empty()) return "no output file (-o OUT.png)";
    return "";
}

// The same path the program takes for a burst: a 600 x 480 surface, cleared
// and drawn by DrawDots, read back as a PixelBuffer.
std::string DrawBurst(const std::string& burst, Layout layout) {
    CreateMemorySurface(SurfaceWidth, SurfaceHeight);
    DrawDots(burst, LayoutWord(layout));
    std::string buffer = ReadPixelBuffer();
    DestroyCurrentSurface();
    return buffer;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("%s\nDraws the burst in INPUT (standard input for - or none) as serialdots shows it,\n"
                    "600 x 480 pixels, and writes it to OUT.png. Layout VERT is the default.\n", Usage);
        return 0;
    }
    std::vector<CommandLineItem> items;
    std::string error;
    RenderRequest request;
    if (!ReadCommandLine(argc, argv, {"--layout", "-o", "--output"}, {}, items, error))
        return UsageError(error);
    if (const std::string reason = ReadRequest(items, request); !reason.empty()) return UsageError(reason);

    std::string burst;
    if (!ReadWholeFile(request.input, burst, error)) {
        std::fprintf(stderr, "serialdots-render: %s\n", error.c_str());
        return ExitIoError;
    }
    const std::string png = PixelBufferToPng(DrawBurst(burst, request.layout));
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
