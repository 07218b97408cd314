#include "printer/printed_label.h"

const LabelDrawn* LabelDotSource(const PrintedLabel& label, std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= label.dots.Across() || y >= label.dots.Down() || !label.dots.At(x, y)) return nullptr;
    for (auto it = label.drawn.rbegin(); it != label.drawn.rend(); ++it)
        if (x >= it->left && x < it->right && y >= it->top && y < it->bottom) return &*it;
    return nullptr;
}
