// What the panel's public face (panel.h) and the controllers
// (controller.h) both speak of, so that neither header includes the other:
//
//   PanelFamily, PanelKind   the panels this room knows, a row each
//   Panels, FindPanel        the table and a name's row
//   PanelOptions             WIDTH, HEIGHT, XOFF, YOFF, ROTATE as the words gave them
//   PanelWriter              the data byte that last wrote a pixel, and its command
//   ResolvedOptions, GlassOfPicture, PanelWriterText
//
// Defined in panel.cpp, beside the table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
