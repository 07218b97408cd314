// A display panel as its controller shows it (PANEL=name): the public face
// of the panel room. Bytes of the packet stream go in; the glass comes out.
//
//   PanelFamily, PanelKind   the panels this room knows, a row each
//   Panels, FindPanel        the table and a name's row
//   PanelOptions             WIDTH, HEIGHT, XOFF, YOFF, ROTATE as the words gave them
//   PanelWriter              the data byte that last wrote a pixel, and its command
//   Panel                    one controller over a run
//     Feed, Quiet              the stream's bytes; the line quiet for GAP
//     TakeUpdated              whether what it shows changed
//     Picture                  the glass as lit, turned by ROTATE
//     WriterAt                 the inspector's answer for a picture pixel
//     UnknownText              the unknown commands, counted and named
//   CheckPanelOptions        why options cannot be used, or nothing
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "display/pixel_image.h"
#include "panel/packets.h"

enum class PanelFamily { Page, Pcd8544, Dcs, Grey, Colour, Epaper, MemoryLcd };

struct PanelKind {
    std::string_view name;
    PanelFamily family;
    int variant;  // which controller of its family (the family's own numbering)
    int glassWidth, glassHeight;  // the common module, as its driver holds it
    int xoff, yoff;               // where that glass lies in RAM, at the driver's addressing
    // The commands of the driver's init that set how RAM reaches the glass
    // (remap, scan direction, offsets, MADCTL, inversion): "!" starts command
    // bytes, "=" data bytes, then hex bytes; "h" is the glass height - 1.
    std::string_view orientation;
};

std::span<const PanelKind> Panels();
// The row of an upper-case name, or nothing.
const PanelKind* FindPanel(std::string_view name);

struct PanelOptions {
    int width = 0, height = 0;  // 0: the kind's glass
    int xoff = -1, yoff = -1;   // -1: the kind's
    int rotate = 0;             // 0, 90, 180, 270
};

struct PanelWriter {
    bool written = false;
    std::uint64_t byte = 0;     // stream offset of the data byte
    std::uint8_t value = 0;
    std::uint64_t command = 0;  // stream offset of its command
    std::string_view name;      // and the command's name
};

// The options with the kind's defaults filled in (width, height, offsets).
PanelOptions ResolvedOptions(const PanelKind& kind, const PanelOptions& options);
// Where a pixel of the picture (the glass turned by ROTATE) is on the glass;
// `resolved` as ResolvedOptions gives it. ROTATE=90 is a module its driver
// turns a quarter clockwise (luma's rotate=1): the picture is the glass
// turned back a quarter anticlockwise.
void GlassOfPicture(const PanelOptions& resolved, int x, int y, int& gx, int& gy);

// "[byte 5321: 0x3F, RAMWR at 5301]"
std::string PanelWriterText(const PanelWriter& writer);

namespace panel { class Controller; }

class Panel {
public:
    Panel(const PanelKind& kind, const PanelOptions& options);
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    const PanelKind& Spec() const { return kind_; }
    // Why this panel cannot be shown (the glass beyond the RAM); empty when it can.
    const std::string& Error() const { return error_; }

    // `packetEnd`, when given, is called as each packet ends (for a picture
    // an update: serialdots-render --frames).
    std::optional<FramingError> Feed(std::span<const std::uint8_t> bytes, const std::function<void()>& packetEnd = {});
    void Quiet() { reader_.Quiet(); }
    bool TakeUpdated();
    std::uint64_t BytesRead() const { return reader_.Offset(); }

    // The picture's size: the glass, turned by ROTATE.
    int Width() const;
    int Height() const;
    PixelImage Picture() const;
    PanelWriter WriterAt(int x, int y) const;
    std::string UnknownText() const;

private:
    const PanelKind& kind_;
    PanelOptions options_;
    std::string error_;
    std::unique_ptr<panel::Controller> live_;
    PacketReader reader_;
    // For each glass pixel, the display position that shows it.
    std::vector<std::int32_t> glassX_, glassY_;
    bool nativeInverted_ = false, nativeBgr_ = false;
    // The RAM cell each picture pixel shows (-1: dark), for the state it was
    // worked out in: a picture then costs no call into the controller.
    mutable std::vector<std::int32_t> shownCells_;
    mutable std::optional<std::uint64_t> shownVersion_;

    std::int64_t CellOfGlass(int gx, int gy) const;
};

// A panel's orientation text (PanelKind::orientation) as packets.
std::string OrientationPackets(const PanelKind& kind, int glassHeight);

// The words' check: nothing when the options fit the panel, else the reason.
std::optional<std::string> CheckPanelOptions(const PanelKind& kind, const PanelOptions& options);
