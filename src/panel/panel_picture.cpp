#include "panel/panel_picture.h"

#include <algorithm>

std::int32_t PanelScale(const Panel& panel, std::int32_t scale, std::int32_t width, std::int32_t height) {
    if (scale > 0) return scale;
    const std::int32_t across = width / std::max(panel.Width(), 1), down = height / std::max(panel.Height(), 1);
    return std::max(std::min(across, down), 1);
}

std::string DrawPanelPicture(const Panel& panel, std::int32_t scale, std::int32_t width, std::int32_t height) {
    return PaintPixels(panel.Picture(), PanelScale(panel, scale, width, height), width, height);
}

Painting RedrawPanelPicture(const Panel& panel, std::int32_t scale, std::int32_t width, std::int32_t height,
                            Painting over) {
    return RepaintPixels(panel.Picture(), PanelScale(panel, scale, width, height), width, height, std::move(over));
}

std::string ExactPanelPicture(const Panel& panel) { return PaintPixels(panel.Picture(), 1, panel.Width(), panel.Height()); }
