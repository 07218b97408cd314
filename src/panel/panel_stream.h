// What a driver sends to show a picture, in packets: the panel's setup (its
// orientation commands, display on), a window over the glass's place in RAM,
// then the data. For serialdots-send --panel and the tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panel/panel.h"

// The setup alone: what a driver sends once before any picture.
std::string PanelSetupStream(const PanelKind& kind, const PanelOptions& options);

// One picture, width x height 0xRRGGBB values (the picture's size: the glass
// turned by ROTATE; pixels beyond it are not sent, missing ones are black),
// as a window and its data. `x`, `y`, `w`, `h`: the part of the glass sent
// (a partial update); w = 0: all of it. Page and grey controllers widen the
// part to whole pages and column addresses, as their drivers do.
std::string PanelPictureStream(const PanelKind& kind, const PanelOptions& options, int width, int height,
                               const std::vector<std::uint32_t>& rgb, int x = 0, int y = 0, int w = 0, int h = 0);
