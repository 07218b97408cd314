// The image buffer of the line label printers (EPL2, TSPL): what their
// commands drew, in order, painted when the label prints (its size and
// direction may come after the drawing commands). Each thing drawn keeps
// the command that drew it, for the inspector.
//
// Bounds: at most LabelCanvasThings things, LabelCanvasDots dots together
// (a mask's, or the area a shape may paint); a thing beyond them is
// refused (Add says why).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/dot_mask.h"
#include "printer/printed_label.h"
#include "printer/shapes.h"

inline constexpr std::size_t LabelCanvasThings = 65536;
inline constexpr std::int64_t LabelCanvasDots = std::int64_t(1) << 28;
// A label's side, whatever a job declares.
inline constexpr std::int64_t LabelCanvasSide = 32000;

struct CanvasThing {
    enum class Kind { Mask, Box, Ellipse, Diagonal } kind = Kind::Mask;
    DotMask mask{0, 0};
    std::int64_t x = 0, y = 0, w = 0, h = 0, t = 1;
    int rounding = 0;
    bool rising = false;
    printing::Ink ink = printing::Ink::Black;
    std::string command;
    std::uint64_t offset = 0;
};

class LabelCanvas {
public:
    // False, and why, when the buffer holds no more.
    bool Add(CanvasThing thing, std::string& why);
    void Clear();
    bool Empty() const { return things_.empty(); }

    // The label `width` x `height` dots (clamped to LabelCanvasSide), turned
    // by 180 degrees and / or mirrored as the printer's direction says.
    PrintedLabel Paint(std::int64_t width, std::int64_t height, bool turned, bool mirrored) const;

private:
    std::vector<CanvasThing> things_;
    std::int64_t dots_ = 0;
};
