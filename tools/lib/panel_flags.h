// The panel's flags for the tools: --panel NAME with --width, --height (the
// glass), --xoff, --yoff, --rotate, --scale and --gap, read as the program's
// words (PANEL=NAME WIDTH=...) so the same rules take or refuse them; any
// other geometry flag is refused as its word is beside PANEL.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "words/settings.h"

// The flags besides the geometry's that take a value.
std::vector<std::string> PanelFlagsWithValue();

bool PanelRequested(const std::vector<CommandLineItem>& items);

struct PanelRequest {
    PanelWords panel;
    std::int32_t scale = 0;   // 0: as large as fits
    std::int64_t gapMs = 50;  // the quiet that ends a framing error's skip
};

// The panel and geometry flags among `items`, as words; the items that are
// neither go to `rest`. Nothing, with the refusal in `error`, when they
// cannot be used.
std::optional<PanelRequest> ReadPanelFlags(const std::vector<CommandLineItem>& items,
                                           std::vector<CommandLineItem>& rest, std::string& error);
