#include "picture/picture.h"

#include <algorithm>
#include <utility>

#include "codec/decode.h"

#include "display/dots.h"
#include "display/pixel_buffer.h"
#include "display/pixels.h"
#include "display/placement.h"
#include "picture/guess.h"
#include "printer/label_picture.h"
#include "printer/roll_picture.h"

Geometry PictureGeometry(std::string_view burst, const Geometry& geometry) {
    return geometry.guess ? GuessedGeometry(burst, geometry) : geometry;
}

std::string DrawPicture(std::string_view burst, const Geometry& geometry, std::string reuse) {
    return RedrawPicture(burst, geometry, Painting{std::move(reuse), std::nullopt}).pixels;
}

namespace {

std::optional<PixelImage> DecodedFrame(std::string_view frame, const Geometry& geometry, std::string& why) {
    const std::optional<CompressedKind> kind = CompressedKindOf(geometry.pixel);
    if (!kind) {
        why = "PIXEL=" + std::string(RuleOf(geometry.pixel).name) + " is no picture file";
        return std::nullopt;
    }
    return DecodeCompressed(*kind, frame, why);
}

Painting PaintFrame(const PixelImage& image, const Geometry& geometry, Painting over) {
    const std::int64_t fits =
        image.width > 0 ? std::min(SurfaceWidth / image.width, SurfaceHeight / image.height) : 1;
    const auto scale = geometry.scale > 0 ? geometry.scale : std::int32_t(std::max<std::int64_t>(fits, 1));
    return RepaintPixels(image, scale, SurfaceWidth, SurfaceHeight, std::move(over));
}

}  // namespace

std::optional<Painting> RedrawCompressedPicture(std::string_view frame, const Geometry& geometry, Painting over,
                                                std::string& why) {
    const std::optional<PixelImage> image = DecodedFrame(frame, geometry, why);
    if (!image) return std::nullopt;
    return PaintFrame(*image, geometry, std::move(over));
}

std::optional<std::string> ExactCompressedPicture(std::string_view frame, const Geometry& geometry, std::string& why) {
    const std::optional<PixelImage> image = DecodedFrame(frame, geometry, why);
    if (!image) return std::nullopt;
    return PaintPixels(*image, 1, std::int32_t(image->width), std::int32_t(image->height));
}

Painting RedrawPicture(std::string_view burst, const Geometry& given, Painting over) {
    const Geometry geometry = PictureGeometry(burst, given);
    if (CompressedFormat(RuleOf(geometry.pixel))) {
        std::string why;
        const std::optional<PixelImage> image = DecodedFrame(burst, geometry, why);
        return PaintFrame(image ? *image : PixelImage{}, geometry, std::move(over));
    }
    if (geometry.pixel == PixelFormat::Mono)
        if (const auto dots = PlacePictureDots(burst, geometry))
            return RepaintDots(dots->mask, dots->cell, dots->width, dots->height, std::move(over));
    if (IsRollLayout(geometry.layout)) return Painting{EscPosRasterPicture(burst, geometry), std::nullopt};
    if (IsLabelLayout(geometry.layout)) return Painting{LabelRasterPicture(burst, geometry), std::nullopt};
    if (geometry.exact)
        return Painting{DrawDots(burst, geometry.layout == Layout::Horizontal ? "HORZ" : "VERT", std::move(over.pixels)),
                        std::nullopt};
    return RedrawPixelPicture(burst, geometry, SurfaceWidth, SurfaceHeight, std::move(over));
}

// The general drawing and grey and colour pixels: neither the printer's
// page nor the original drawing.
std::optional<PlacedDots> PlacePictureDots(std::string_view burst, const Geometry& given, PixelImage reuse) {
    const Geometry geometry = PictureGeometry(burst, given);
    if (IsPrinterLayout(geometry.layout) || geometry.exact) return std::nullopt;
    if (geometry.pixel != PixelFormat::Mono)
        return PlacePixelPicture(burst, geometry, SurfaceWidth, SurfaceHeight, std::move(reuse));
    return PlaceGeometryPicture(burst, geometry, SurfaceWidth, SurfaceHeight);
}

PictureSize WholePictureSize(std::string_view burst, const Geometry& given) {
    const Geometry g = PictureGeometry(burst, given);
    // A picture file is drawn on the raster at the scale that fits it.
    if (IsRollLayout(g.layout) || g.exact || CompressedFormat(RuleOf(g.pixel))) return {SurfaceWidth, SurfaceHeight};
    const std::uint64_t after = burst.size() - std::min<std::uint64_t>(std::uint64_t(g.skip), burst.size());
    const std::int64_t rows = DotRowsReached(g, after);
    std::int64_t width = 0, height = 0;
    if (g.pixel != PixelFormat::Mono) {
        const std::int64_t scale = PixelScale(g, rows, SurfaceWidth, SurfaceHeight);
        width = std::int64_t(g.width) * scale;
        height = rows * scale;
    } else {
        const DotCell cell = CellOf(g);
        width = std::int64_t(g.width) * cell.pitchX;
        height = rows * cell.pitchY;
    }
    width = std::clamp<std::int64_t>(width, SurfaceWidth, MaxWholePicturePixels / SurfaceHeight);
    height = std::clamp<std::int64_t>(height, SurfaceHeight, std::max<std::int64_t>(SurfaceHeight, MaxWholePicturePixels / width));
    return {std::int32_t(width), std::int32_t(height)};
}

Painting RedrawWholePicture(std::string_view burst, const Geometry& given, Painting over) {
    const Geometry geometry = PictureGeometry(burst, given);
    const PictureSize size = WholePictureSize(burst, geometry);
    if (size.width == SurfaceWidth && size.height == SurfaceHeight) return RedrawPicture(burst, geometry, std::move(over));
    if (geometry.pixel == PixelFormat::Mono) {
        const PlacedDots dots = PlaceGeometryPicture(burst, geometry, size.width, size.height);
        return RepaintDots(dots.mask, dots.cell, dots.width, dots.height, std::move(over));
    }
    // The scale that fits the raster, not the larger picture.
    Geometry scaled = geometry;
    const std::uint64_t after = burst.size() - std::min<std::uint64_t>(std::uint64_t(geometry.skip), burst.size());
    scaled.scale = PixelScale(geometry, DotRowsReached(geometry, after), SurfaceWidth, SurfaceHeight);
    return RedrawPixelPicture(burst, scaled, size.width, size.height, std::move(over));
}

std::string ExactPicture(std::string_view burst, const Geometry& given) {
    const Geometry geometry = PictureGeometry(burst, given);
    if (CompressedFormat(RuleOf(geometry.pixel))) {
        std::string why;
        return ExactCompressedPicture(burst, geometry, why).value_or(PaintPixels(PixelImage{}, 1, 1, 1));
    }
    if (geometry.pixel != PixelFormat::Mono) return ExactPixelPicture(burst, geometry);
    return ExactPixelBuffer(burst, geometry);
}
