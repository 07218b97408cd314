#include "run/status_line.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "display/pixel_buffer.h"
#include "display/viewport.h"
#include "run/live_frames.h"
#include "run/picture_source.h"
#include "run/run.h"
#include "run/run_services.h"
#include "shell/shell.h"
#include "words/geometry_words.h"

namespace {

constexpr std::size_t MostArrivalsKept = 4096;

// A line cut to the pane's width: a long device name keeps its end, where
// the names of /dev/serial/by-id differ.
std::string KeepEnd(const std::string& head, const std::string& tail, int columns) {
    std::string line = head;
    const int room = columns - int(head.size()) - 3;
    if (int(head.size() + tail.size()) <= columns || room <= 0) {
        line.append(tail);
    } else {
        line.append("...");
        line.append(tail, tail.size() - std::size_t(room), std::string::npos);
    }
    return line;  // the caller cuts it to the line
}

// The inspector's words without their brackets: "byte 12, bit 3: 0x08".
std::string Unbracketed(const std::string& said) {
    std::string_view words(said);
    words.remove_prefix(std::min(words.find_first_not_of(' '), words.size()));
    if (words.size() >= 2 && words.front() == '[' && words.back() == ']') words = words.substr(1, words.size() - 2);
    return std::string(words);
}

std::string PointerLine(Run& run, const Geometry& geometry) {
    if (!run.view.pointer) return "pointer: not on the picture";
    const RasterPoint at = PicturePixel(run.view, *run.view.pointer);
    std::string line = "(" + NumberText(at.x) + ", " + NumberText(at.y) + ")  ";
    line.append(Unbracketed(run.source->Inspected(run, ShownBytes(run), at)));
    const PictureBands& picture = ShownPicture(run);
    if (at.x < 0 || at.y < 0 || at.x >= picture.width || at.y >= picture.height) return line;
    const std::string pixel = ViewOf(picture, {at.x, at.y, 1}, 1, 1);
    const std::uint32_t value = LoadLE32(pixel.data() + PixelBufferHeaderSize) & 0xFFFFFFu;
    if (geometry.pixel == PixelFormat::Mono && geometry.layout != Layout::EscPos && geometry.layout != Layout::Zpl)
        return line + (value == ColourToPixel(DotColour) ? "  dot" : "  paper");
    char colour[16];
    std::snprintf(colour, sizeof colour, "  #%06X", unsigned(value));
    return line + colour;
}

}  // namespace

PaneText StatusLineText(Run& run) {
    const int columns = PaneColumns(StatusPanePlace.width);
    const std::string made = run.ports.PortMadeName(run.SerialPort);
    const std::string& bytes = ShownBytes(run);
    const Geometry geometry = GeometryFor(run, bytes);
    PaneText text;
    text.lines.push_back(KeepEnd("BAUD=" + NumberText(run.settings.BaudRate) + "  PORT=", made.empty() ? run.settings.PortName : made,
                                 columns));
    text.lines.push_back(GeometryWordsText(geometry));
    // The rate: the bursts or frames of the last ten seconds, a second.
    const std::int64_t now = FrameClockMs();
    std::size_t recent = 0;
    for (std::int64_t t : run.statusLine.arrivals) recent += t > now - StatusRateWindowMs ? 1 : 0;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", double(recent) * 1000.0 / double(StatusRateWindowMs));
    std::string size = NumberText(std::int64_t(bytes.size())) + " bytes, " + rate +
                       (run.settings.frames.bytes > 0 ? " frames/s" : " bursts/s");
    if (run.stepped)
        size += "  (" + NumberText(std::int64_t(*run.stepped + 1)) + " of " + NumberText(std::int64_t(run.history.Size())) + ")";
    text.lines.push_back(size);
    text.lines.push_back(PointerLine(run, geometry));
    for (std::string& line : text.lines)
        if (int(line.size()) > columns) line.resize(std::size_t(columns));
    return text;
}

void UpdateStatusLine(Run& run) {
    if (!run.statusLine.shown || !run.output.window) return;
    PaneText text = StatusLineText(run);
    if (run.statusLine.drawn && text.lines == run.statusLine.drawn->lines) return;
    ShowPane(run.output.window, WindowPane::StatusLine,
             std::make_shared<const std::string>(TextPanePicture(text, StatusPanePlace.width, StatusPanePlace.height)));
    run.statusLine.drawn = std::move(text);
}

void ToggleStatusLine(Run& run) {
    run.statusLine.shown = !run.statusLine.shown;
    run.statusLine.drawn.reset();
    if (run.statusLine.shown) return UpdateStatusLine(run);
    if (run.output.window) ShowPane(run.output.window, WindowPane::StatusLine, nullptr);
}

void StatusArrival(Run& run) {
    auto& arrivals = run.statusLine.arrivals;
    const std::int64_t now = FrameClockMs();
    arrivals.push_back(now);
    while (!arrivals.empty() && (arrivals.front() <= now - StatusRateWindowMs || arrivals.size() > MostArrivalsKept))
        arrivals.pop_front();
}
