#include "panel/panel_picture.h"

#include <algorithm>
#include <utility>

std::int32_t PanelScale(std::int64_t pictureWidth, std::int64_t pictureHeight, std::int32_t scale, std::int32_t width,
                        std::int32_t height) {
    if (scale > 0) return scale;
    const std::int64_t across = width / std::max<std::int64_t>(pictureWidth, 1),
                       down = height / std::max<std::int64_t>(pictureHeight, 1);
    return std::int32_t(std::max<std::int64_t>(std::min(across, down), 1));
}

std::string DrawPanelPicture(const PixelImage& picture, std::int32_t scale, std::int32_t width, std::int32_t height) {
    return PaintPixels(picture, PanelScale(picture.width, picture.height, scale, width, height), width, height);
}

Painting RedrawPanelPicture(const PixelImage& picture, std::int32_t scale, std::int32_t width, std::int32_t height,
                            Painting over) {
    return RepaintPixels(picture, PanelScale(picture.width, picture.height, scale, width, height), width, height,
                         std::move(over));
}

std::string DrawPanelPicture(const Panel& panel, std::int32_t scale, std::int32_t width, std::int32_t height) {
    return DrawPanelPicture(panel.Picture(), scale, width, height);
}

std::string ExactPanelPicture(const Panel& panel) { return PaintPixels(panel.Picture(), 1, panel.Width(), panel.Height()); }
